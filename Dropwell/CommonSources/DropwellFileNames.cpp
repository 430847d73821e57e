/*
 * Turns a controller's job name and format text into file names that stay one plain component
 * inside a mapped folder. It also builds and recognises the hidden part names under which files
 * are completed. SafeStem replaces separators and control characters, trims blanks and dots at
 * both ends and cuts by UTF-8 bytes through CutToBytes. Extension keeps a short ASCII subset.
 * FileName, PageFileName and PartFileName join these pieces, and IsPartFileName and NameOfPart
 * undo the part decoration.
 */
#include "DropwellFileNames.h"

namespace {

// Stems stay well below the 255 bytes a file name may have on disk, leaving room
// for "_<page>", "." and an extension, and for the part-file decoration.
constexpr size_t kMaxStemBytes = 180;

// Codes below 0x20 cover tab and NUL, and 0x7F is DEL; every other character, non-ASCII letters
// included, passes.
bool IsUnsafeChar(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    return v == '/' || v == '\\' || v < 0x20 || v == 0x7F;
}

// Adds whole characters while their UTF-8 total still fits maxBytes, so a multibyte character is
// never split: with 180 bytes and "é" taking two, 90 of them are kept.
wxString CutToBytes(const wxString& text, size_t maxBytes) {
    wxString result;
    size_t bytes = 0;
    for (wxUniChar c : text) {
        const size_t charBytes = wxString(c).utf8_str().length();
        if (bytes + charBytes > maxBytes) break;
        bytes += charBytes;
        result += c;
    }
    return result;
}

}  // namespace

wxString DropwellFileNames::SafeStem(const wxString& name, int jobId) {
    wxString stem;
    for (wxUniChar c : name) stem += IsUnsafeChar(c) ? wxUniChar('_') : c;
    size_t first = 0;
    while (first < stem.length() && (stem[first] == ' ' || stem[first] == '.')) ++first;
    size_t end = stem.length();
    while (end > first && (stem[end - 1] == ' ' || stem[end - 1] == '.')) --end;
    // The byte cut runs after the first trim, so it can leave a blank or dot at the new end, which
    // the following loop drops.
    stem = CutToBytes(stem.Mid(first, end - first), kMaxStemBytes);
    while (!stem.empty() && (stem.Last() == ' ' || stem.Last() == '.')) stem.RemoveLast();
    // Names that trim to nothing, such as "..", "." or "", end here: jobId 7 gives "Job_7".
    if (stem.empty()) stem = wxString::Format("Job_%d", jobId);
    return stem;
}

wxString DropwellFileNames::Extension(const wxString& format) {
    wxString extension;
    for (wxUniChar c : format) {
        const wxUint32 v = c.GetValue();
        if ((v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') || v == '_' || v == '-') {
            extension += c;
        }
    }
    // The 32-character cap applies after filtering, so "P/D.F" first becomes "PDF".
    return extension.Left(32);
}

bool DropwellFileNames::IsKnownFormat(const wxString& format) {
    static const char* const known[] = {"PDF", "TIFF", "JPEG", "XPS", "RAW", "COMPACT_PDF", "COMPACT_XPS", "jpg"};
    for (const char* name : known) {
        if (format.IsSameAs(name, false)) return true;
    }
    return false;
}

bool DropwellFileNames::IsJpegFormat(const wxString& format) {
    return format.IsSameAs("JPEG", false) || format.IsSameAs("jpg", false);
}

wxString DropwellFileNames::FileName(const wxString& stem, const wxString& format) {
    return stem + "." + Extension(format);
}

wxString DropwellFileNames::PageFileName(const wxString& stem, int page, const wxString& format) {
    return stem + wxString::Format("_%d", page) + "." + Extension(format);
}

wxString DropwellFileNames::PartFileName(const wxString& fileName) {
    return "." + fileName + ".veqpart";
}

bool DropwellFileNames::IsPartFileName(const wxString& name) {
    static const wxString suffix = ".veqpart";
    // At least one character must lie between the leading dot and the suffix: "..veqpart" has
    // length 9, not more than 8 + 1, and is rejected.
    return name.length() > suffix.length() + 1 && name.StartsWith(".") && name.EndsWith(suffix);
}

wxString DropwellFileNames::NameOfPart(const wxString& partName) {
    static const wxString suffix = ".veqpart";
    // Strips the leading dot and the 8-character suffix: ".Scan.PDF.veqpart" (17 characters)
    // yields 17 - 1 - 8 = 8 characters from index 1, "Scan.PDF".
    return IsPartFileName(partName) ? partName.Mid(1, partName.length() - 1 - suffix.length()) : wxString();
}
