// Scripted answers for the save chooser's dialogs, recording what was asked;
// a question is answered from the scripted replies, "No" once none is left.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ScanSaveDirChooser.h"

struct AskedFile {
    wxString folder;
    wxString name;
    wxString wildcard;
    int filterIndex;
};

struct ShownMessage {
    wxString text;
    wxString caption;
    long style;
};

// An answer to the save dialog: a path and filter index, or a cancel.
struct FileAnswer {
    bool chosen;
    wxString path;
    int filterIndex;
};

class ScriptedPrompts {
public:
    explicit ScriptedPrompts(std::deque<FileAnswer> answers, std::deque<bool> replies = {})
        : m_answers(std::move(answers)), m_replies(std::move(replies)) {
        ScanSaveDirChooser::Prompts prompts;
        prompts.m_askFile = [this](const wxString& folder, const wxString& name, const wxString& wildcard,
                                   int filterIndex, wxString& path, int& chosenIndex) {
            // Recorded before an answer is taken, so a dialog shown after the script has run out
            // still appears in m_asked.
            m_asked.push_back({folder, name, wildcard, filterIndex});
            if (m_answers.empty()) {
                return false;
            }
            const FileAnswer answer = m_answers.front();
            m_answers.pop_front();
            path = answer.path;
            chosenIndex = answer.filterIndex;
            return answer.chosen;
        };
        prompts.m_showMessage = [this](const wxString& text, const wxString& caption, long style) {
            m_messages.push_back({text, caption, style});
        };
        prompts.m_askYesNo = [this](const wxString& text, const wxString& caption) {
            m_questions.push_back({text, caption, 0});
            // With no reply left the answer is false, so an unscripted question reads as "No".
            const bool yes = !m_replies.empty() && m_replies.front();
            if (!m_replies.empty()) {
                m_replies.pop_front();
            }
            return yes;
        };
        ScanSaveDirChooser::SetPrompts(prompts);
    }
    ~ScriptedPrompts() { ScanSaveDirChooser::SetPrompts(ScanSaveDirChooser::Prompts()); }

    std::deque<FileAnswer> m_answers;
    std::vector<AskedFile> m_asked;
    std::vector<ShownMessage> m_messages;
    std::deque<bool> m_replies;
    std::vector<ShownMessage> m_questions;
};
