// The real save dialog of the toolkit, driven as a user drives it (choosing a
// file type, pressing Save, answering the question) while a job is retrieved
// from a simulated controller: the name field follows the file type, the
// question names the file that will be replaced, and no other file is ever
// replaced. Judged by the name field, the question's text and the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "Plugin.h"
#include "ScanAPIComponent.h"
#include "TestSupport.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "WxTestApp.h"
#include "ZeltoSim.h"

namespace {

const char kJob[] = "Invoice 2024-117";
const char kUsersTiff[] = "the user's own TIFF";
const char kEarlierPdf[] = "the PDF retrieved before";

// What the user does with one showing of the save dialog.
struct DialogRound {
    int fileType;  // the file type to choose first, -1 to keep the one shown
    bool save;     // Save, else Cancel
};

// Drives the toolkit's windows from its own main loop, which runs inside the
// modal dialogs: each showing of the save dialog takes the next round (Cancel
// when none is left), each question the next reply (No when none is left).
class DialogDriver {
public:
    DialogDriver(std::deque<DialogRound> rounds, std::deque<bool> replies)
        : m_rounds(std::move(rounds)), m_replies(std::move(replies)),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(60)) {
        m_source = g_timeout_add(50, &DialogDriver::Tick, this);
    }
    ~DialogDriver() { g_source_remove(m_source); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    std::vector<std::string> m_namesShown;   // the name field as each round found it
    std::vector<std::string> m_namesChosen;  // the name field after the file type was chosen
    std::vector<std::string> m_questions;    // each question's whole text

private:
    static gboolean Tick(gpointer self) {
        static_cast<DialogDriver*>(self)->Step();
        return G_SOURCE_CONTINUE;
    }

    void Step() {
        GtkWidget* chooser = nullptr;
        GtkWidget* question = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item; item = item->next) {
            GtkWidget* window = GTK_WIDGET(item->data);
            if (!gtk_widget_get_mapped(window)) {
                continue;
            }
            if (GTK_IS_MESSAGE_DIALOG(window)) {
                question = window;
            } else if (GTK_IS_FILE_CHOOSER_DIALOG(window)) {
                chooser = window;
            }
        }
        g_list_free(windows);
        if (std::chrono::steady_clock::now() > m_deadline) {
            // Whatever is still shown is cancelled, so that the test ends.
            GtkWidget* open = question ? question : chooser;
            if (open) {
                gtk_dialog_response(GTK_DIALOG(open), question ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL);
            }
            return;
        }
        if (!question) {
            m_answered = nullptr;
        } else if (question == m_answered) {
            return;  // answered, not yet gone
        } else {
            m_answered = question;
            m_questions.push_back(QuestionText(question));
            const bool yes = !m_replies.empty() && m_replies.front();
            if (!m_replies.empty()) {
                m_replies.pop_front();
            }
            // GTK's own question takes ACCEPT for yes, a message box YES.
            gtk_dialog_response(GTK_DIALOG(question), yes ? (HasResponse(question, GTK_RESPONSE_YES)
                                                                 ? GTK_RESPONSE_YES
                                                                 : GTK_RESPONSE_ACCEPT)
                                                          : GTK_RESPONSE_NO);
            m_handled = nullptr;  // a save dialog still shown after the answer is a new round
            return;
        }
        if (!chooser) {
            m_handled = nullptr;
            return;
        }
        if (chooser == m_handled) {
            return;  // answered, not yet gone, or waiting for its question
        }
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        if (!HasFolder(files)) {
            return;  // a user sees the folder before pressing Save; the dialog needs it too
        }
        m_handled = chooser;
        m_namesShown.push_back(CurrentName(files));
        const DialogRound round = m_rounds.empty() ? DialogRound{-1, false} : m_rounds.front();
        if (!m_rounds.empty()) {
            m_rounds.pop_front();
        }
        if (round.fileType >= 0) {
            GSList* filters = gtk_file_chooser_list_filters(files);
            gpointer filter = g_slist_nth_data(filters, static_cast<guint>(round.fileType));
            g_slist_free(filters);
            if (filter) {
                gtk_file_chooser_set_filter(files, GTK_FILE_FILTER(filter));  // as the type list does
            }
            m_namesChosen.push_back(CurrentName(files));
        }
        GtkWidget* button = gtk_dialog_get_widget_for_response(
            GTK_DIALOG(chooser), round.save ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        if (button) {
            gtk_button_clicked(GTK_BUTTON(button));
        } else {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        }
    }

    static bool HasFolder(GtkFileChooser* files) {
        gchar* folder = gtk_file_chooser_get_current_folder(files);
        g_free(folder);
        return folder != nullptr;
    }
    static bool HasResponse(GtkWidget* dialog, int response) {
        return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response) != nullptr;
    }
    static std::string CurrentName(GtkFileChooser* files) {
        gchar* name = gtk_file_chooser_get_current_name(files);
        const std::string text = name ? name : "";
        g_free(name);
        return text;
    }
    static std::string QuestionText(GtkWidget* question) {
        gchar* primary = nullptr;
        gchar* secondary = nullptr;
        g_object_get(question, "text", &primary, "secondary-text", &secondary, nullptr);
        const std::string text = std::string(primary ? primary : "") + " " + (secondary ? secondary : "");
        g_free(primary);
        g_free(secondary);
        return text;
    }

    std::deque<DialogRound> m_rounds;
    std::deque<bool> m_replies;
    std::chrono::steady_clock::time_point m_deadline;  // then everything is cancelled
    guint m_source = 0;
    GtkWidget* m_handled = nullptr;
    GtkWidget* m_answered = nullptr;
};

class SaveDialogTest : public testing::Test {
protected:
    void SetUp() override {
        veqfake::EnsureWxApp();
        m_simulator.Start("127.0.0.1", 0);
        m_port = std::make_unique<veqtest::ScopedEnv>("VELLORA_PORT", std::to_string(m_simulator.Port()).c_str());
        zeltosim::JobOptions job;
        job.mailbox = "Accounting";
        job.name = kJob;
        job.formats = {"PDF", "TIFF"};
        m_simulator.AddJob(job);
    }
    void TearDown() override { m_port.reset(); }

    // The toolkit keeps the dialog's settings in memory, not in the desktop's store.
    veqtest::ScopedEnv m_settings{"GSETTINGS_BACKEND", "memory"};
    zeltosim::Simulator m_simulator;
    std::unique_ptr<veqtest::ScopedEnv> m_port;
};

TEST_F(SaveDialogTest, TheDialogNamesTheFileItWritesAndReplacesNoOther) {
    const struct {
        const char* name;
        bool usersTiff;  // the user's own file of the chosen type is there
        std::deque<DialogRound> rounds;
        std::deque<bool> replies;
        int result;  // of the retrieval's start: 0 started, 3 cancelled
        std::vector<std::string> namesShown;
        size_t questions;
        bool tiffWritten;
    } cases[] = {
        {"TIFF chosen, its file there, No", true, {{1, true}, {-1, false}}, {false}, 3,
         {"Invoice 2024-117.pdf", "Invoice 2024-117.tif"}, 1, false},
        {"TIFF chosen, its file there, Yes", true, {{1, true}}, {true}, 0, {"Invoice 2024-117.pdf"}, 1, true},
        {"TIFF chosen, no such file", false, {{1, true}}, {}, 0, {"Invoice 2024-117.pdf"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        veqtest::TempDir folder;
        const std::string pdf = folder / "Invoice 2024-117.pdf";
        const std::string tiff = folder / "Invoice 2024-117.tif";
        veqtest::WriteFile(pdf, kEarlierPdf);
        if (c.usersTiff) {
            veqtest::WriteFile(tiff, kUsersTiff);
        }
        VEQDataSource::Get().GetConfig()->SetLastSaveJobPath(folder.Path());

        Plugin plugin;
        ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
        std::shared_ptr<MailBox> mailbox = plugin.GetServer()->GetScanAPI()->GetMailBox("Accounting", "1234");
        ASSERT_TRUE(mailbox);
        const std::shared_ptr<std::vector<VEQTypes::VEQScannedJob>> jobs = mailbox->GetAvailableScannedJobs();
        const auto job = std::find_if(jobs->begin(), jobs->end(),
                                      [](const VEQTypes::VEQScannedJob& each) { return each.m_name == kJob; });
        ASSERT_NE(job, jobs->end());
        std::atomic<bool> saveEnded{false};
        boost::signals2::scoped_connection saves = mailbox->m_jobSaveSignal.connect([&](MailBox::JobSaveEvent event) {
            saveEnded = saveEnded || event.m_eventKind >= MailBox::JobSaveEvent::COMPLETED;
        });

        DialogDriver driver(c.rounds, c.replies);
        EXPECT_EQ(plugin.InitMailBoxRetrive(mailbox, *job), c.result);
        if (c.result == 0) {
            ASSERT_TRUE(veqtest::WaitFor([&]() { return saveEnded.load(); }, std::chrono::seconds(30)));
        }

        EXPECT_EQ(driver.m_namesShown, c.namesShown);
        EXPECT_EQ(driver.m_namesChosen.front(), "Invoice 2024-117.tif") << "the name follows the chosen type";
        ASSERT_EQ(driver.m_questions.size(), c.questions);
        for (const std::string& question : driver.m_questions) {
            EXPECT_NE(question.find("Invoice 2024-117.tif"), std::string::npos) << question;
            EXPECT_EQ(question.find(".pdf"), std::string::npos) << question;
        }
        EXPECT_EQ(veqtest::ReadFile(pdf), kEarlierPdf);
        if (c.tiffWritten) {
            EXPECT_EQ(veqtest::ReadFile(tiff).substr(0, 4), std::string("II*\0", 4)) << "TIFF data";
        } else {
            EXPECT_EQ(veqtest::ReadFile(tiff), kUsersTiff);
        }
    }
}

}  // namespace
