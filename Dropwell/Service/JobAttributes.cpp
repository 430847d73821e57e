/*
 * Turns a scan job's attribute list, as parallel arrays of key and value strings, into the job's
 * details. Read walks the keys once, keeping the last value of each single key and collecting
 * every offered format; only then does it pick the name, the format and the numbers. NonNegative
 * parses size and finish time.
 */
#include "JobAttributes.h"

#include "DropwellFileNames.h"
#include "Logger.h"
#include "PrintableText.h"

#include <vellora.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace JobAttributes {

namespace {

// A whole number of 0 or more, or -1 when the text is none.
std::int64_t NonNegative(const wxString& value) {
    // The text is parsed as UTF-8 bytes. Empty text, trailing characters, an overflow (errno set)
    // or a negative sign all give -1. For example, "12abc" gives -1.
    const wxScopedCharBuffer text = value.utf8_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.data(), &end, 10);
    if (end == text.data() || *end != '\0' || errno != 0 || number < 0) return -1;
    return number;
}

}  // namespace

void Read(const ScanAttributes* attributes, int jobId, DROPWELL::stJobDetails& details) {
    wxString fileName, utf8FileName, defaultFormat = "PDF";
    std::vector<wxString> formats;
    bool isJpeg = false;
    int pages = 0;
    std::int64_t size = -1, finishTime = -1;
    // Null attributes give no loop, so details get a name from SafeStem of an empty name, 0 pages,
    // and -1 for size and finish time.
    const long count = attributes ? attributes->count : 0;
    for (long i = 0; i < count; ++i) {
        const char* rawKey = attributes->names ? attributes->names[i] : nullptr;
        const char* rawValue = attributes->values ? attributes->values[i] : nullptr;
        if (!rawKey) continue;
        const wxString key = wxString::FromUTF8(rawKey);
        const wxString value = rawValue ? wxString::FromUTF8(rawValue) : wxString();
        // This is the name read before this key, used only in the log lines below. A name that
        // comes later in the list is not seen here.
        const wxString nameSoFar = utf8FileName.empty() ? fileName : utf8FileName;
        if (key == "FILENAME") {
            fileName = value;
        } else if (key == "UTF8_FILENAME") {
            utf8FileName = value;
        } else if (key.Contains("FILE_FORMAT:")) {
            formats.push_back(value);
        } else if (key == "N_PAGES") {
            // strtoll, unlike a scan, stops at its largest value on an overflow.
            const wxScopedCharBuffer text = value.utf8_str();
            char* end = nullptr;
            long long said = std::strtoll(text.data(), &end, 10);
            // The digits are read up to the first non-digit, so "12 pages" gives 12 and "abc"
            // gives 0. "99999999999999999999" overflows to the largest value, which min then cuts
            // to kMostPages.
            if (end == text.data() || said < 0) said = 0;
            if (said > kMostPages) {
                VEQLOG(Debug) << "Job " << jobId << " says it has " << PrintableText(value)
                              << " pages; taken as at most " << kMostPages;
            }
            pages = static_cast<int>(std::min<long long>(said, kMostPages));
        } else if (key == "FILESIZE") {
            size = NonNegative(value);
        } else if (key == "FINISH_TIME") {
            finishTime = NonNegative(value);
        } else if (key == "IS_JPEG") {
            // A single YES among several IS_JPEG keys is enough; a later NO does not clear it.
            if (wxString(value).Trim(true).Trim(false).IsSameAs("YES", false)) isJpeg = true;
            VEQLOG(Debug) << "IS_JPEG = " << PrintableText(value) << " for job - " << PrintableText(nameSoFar);
        } else if (key == "DEFAULT_FORMAT") {
            // A later DEFAULT_FORMAT replaces an earlier one.
            defaultFormat = wxString(value).Trim(true).Trim(false);
            VEQLOG(Debug) << "DEFAULT_FORMAT = " << PrintableText(value) << " for job - " << PrintableText(nameSoFar);
        }
    }
    details.fileName = DropwellFileNames::SafeStem(utf8FileName.empty() ? fileName : utf8FileName, jobId);
    if (isJpeg) {
        details.format = "JPEG";
    } else if (!formats.empty()) {
        // The default when it is offered and known, else the first known one.
        const wxString* chosen = nullptr;
        // Offered {TIFF, PDF} with default PDF known gives PDF. With default XPS not offered, the
        // second loop takes TIFF if it is known.
        for (const wxString& f : formats) {
            if (f == defaultFormat && DropwellFileNames::IsKnownFormat(f)) chosen = &f;
        }
        for (const wxString& f : formats) {
            if (!chosen && DropwellFileNames::IsKnownFormat(f)) chosen = &f;
        }
        // formats is not empty here, so front() exists. If none is offered and the job is not
        // JPEG, details.format stays as it was.
        details.format = chosen ? *chosen : formats.front();
    }
    details.pages = pages;
    details.size = size;
    details.finishTime = finishTime;
}

}  // namespace JobAttributes
