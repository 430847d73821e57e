/*
 * Turns a job's options into a Job. The formats are parsed and checked, the content spec is copied
 * from the options, and the size of the whole job in its default format is measured by making its
 * documents. The attributes a job list serves are then built, and the options' own attributes
 * override or remove them. InfoOf copies a Job back into JobInfo. FindRendition maps a requested
 * format name and page to a document made on demand from the job's spec; the name may be a
 * format's own or one that the job's FILE_FORMAT:i attributes give.
 */
#include "JobData.h"

#include "vellora.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace zeltosim {

namespace {

// JPEG and RAW hold one page per document, so a job of several pages in them is measured page by
// page.
bool SinglePageFormat(ContentFormat f) { return f == ContentFormat::JPEG || f == ContentFormat::RAW; }

// Throws std::invalid_argument when any needed document cannot be made. Example: a 3-page JPEG job
// whose pages come to 10, 12 and 11 bytes measures 33; a PDF job is measured by its page-0
// document alone.
uint64_t WholeSize(const JobSpec& spec, ContentFormat format) {
    if (SinglePageFormat(format) && spec.pages > 1) {
        // A JPEG or RAW job of several pages is its pages.
        uint64_t total = 0;
        // Pages count from 1 because page 0 stands for the whole job.
        for (int p = 1; p <= spec.pages; ++p) {
            auto page = JobDocument::Make(spec, format, p);
            if (!page) throw std::invalid_argument("the job's pages cannot be made");
            total += page->Size();
        }
        return total;
    }
    auto whole = JobDocument::Make(spec, format, 0);
    if (!whole) throw std::invalid_argument("the job cannot be made in " + ContentFormatName(format));
    return whole->Size();
}

// A key already present keeps its position and takes the new value (only its first occurrence); a
// new key is appended. Removals run afterwards, so a key both added and removed ends up absent,
// and every pair with a removed key goes.
void Apply(TextPairs& attributes, const JobOptions& o) {
    for (const auto& extra : o.attributes) {
        auto it = std::find_if(attributes.begin(), attributes.end(),
                               [&](const std::pair<std::string, std::string>& a) { return a.first == extra.first; });
        if (it != attributes.end()) it->second = extra.second;
        else attributes.push_back(extra);
    }
    for (const auto& key : o.removedAttributes)
        attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                        [&](const std::pair<std::string, std::string>& a) { return a.first == key; }),
                         attributes.end());
}

}  // namespace

Job MakeJob(const JobOptions& options) {
    Job job;
    job.options = options;
    // A finish time of 0 means now, in seconds since the epoch; it is stored back so FINISH_TIME
    // and InfoOf report the same value.
    if (job.options.finishTime == 0) job.options.finishTime = static_cast<int64_t>(std::time(nullptr));
    if (options.formats.empty()) throw std::invalid_argument("a job needs at least one format");
    for (const auto& text : options.formats) {
        ContentFormat f;
        if (!ParseContentFormat(text, f)) throw std::invalid_argument("unknown format \"" + text + "\"");
        job.formats.push_back(f);
    }
    // With no default given, the first listed format is the default. A known format that is not in
    // the job's list is refused just like an unknown one.
    std::string defaultText = options.defaultFormat.empty() ? options.formats.front() : options.defaultFormat;
    if (!ParseContentFormat(defaultText, job.defaultFormat) ||
        std::find(job.formats.begin(), job.formats.end(), job.defaultFormat) == job.formats.end())
        throw std::invalid_argument("the default format \"" + defaultText + "\" is not among the job's formats");
    // Stored back so InfoOf reports the default actually chosen.
    job.options.defaultFormat = defaultText;
    // A zero seed falls back to the id cut to 32 bits, so without a seed the content depends only
    // on the id and the spec.
    job.spec.seed = options.seed ? options.seed : static_cast<uint32_t>(options.id);
    job.spec.pages = options.pages;
    job.spec.widthPx = options.widthPx;
    job.spec.heightPx = options.heightPx;
    job.spec.dpi = options.dpi;
    job.spec.color = options.color;
    job.spec.paddingBytesPerPage = options.paddingBytesPerPage;
    // Measured now, so a job whose content cannot be made throws here and is never built.
    job.size = WholeSize(job.spec, job.defaultFormat);

    TextPairs& a = job.attributes;
    a.emplace_back("FILENAME", options.name);
    a.emplace_back("UTF8_FILENAME", options.name);
    a.emplace_back("FILESIZE", std::to_string(job.size));
    a.emplace_back("N_PAGES", std::to_string(options.pages));
    a.emplace_back("FINISH_TIME", std::to_string(job.options.finishTime));
    a.emplace_back("N_FILE_FORMAT", std::to_string(options.formats.size()));
    a.emplace_back("FILE_FORMAT", defaultText);
    // One FILE_FORMAT:i per listed format, numbered from 1 and holding the option's text as given.
    for (size_t i = 0; i < options.formats.size(); ++i)
        a.emplace_back("FILE_FORMAT:" + std::to_string(i + 1), options.formats[i]);
    a.emplace_back("DEFAULT_FORMAT", defaultText);
    a.emplace_back("IS_JPEG", job.defaultFormat == ContentFormat::JPEG ? "YES" : "NO");
    // Applied last so the options can override any built attribute, FILE_FORMAT:i included, which
    // is how RenamedFormat learns a new name.
    Apply(a, options);
    return job;
}

JobInfo InfoOf(const Job& job) {
    JobInfo info;
    info.id = job.options.id;
    info.mailbox = job.options.mailbox;
    info.name = job.options.name;
    info.pages = job.options.pages;
    info.formats = job.options.formats;
    info.defaultFormat = job.options.defaultFormat;
    info.size = job.size;
    info.finishTime = job.options.finishTime;
    info.widthPx = job.spec.widthPx;
    info.heightPx = job.spec.heightPx;
    info.dpi = job.spec.dpi;
    return info;
}

// The format served under a name the job's list gives in place of a format's
// own ("FILE_FORMAT:2" = "desktop" serves the job's second format).
bool RenamedFormat(const Job& job, const std::string& formatText, ContentFormat& format) {
    // Keys count from 1 while job.formats counts from 0; when several keys carry the name, the
    // lowest i wins.
    for (size_t i = 0; i < job.formats.size(); ++i) {
        const std::string key = "FILE_FORMAT:" + std::to_string(i + 1);
        for (const auto& a : job.attributes) {
            if (a.first == key && a.second == formatText) {
                format = job.formats[i];
                return true;
            }
        }
    }
    return false;
}

int FindRendition(const Job& job, const std::string& formatText, int page,
                  std::shared_ptr<const JobDocument>& out) {
    ContentFormat format;
    // A renamed name is tried first; only otherwise must the text parse as a format that is in the
    // job's list.
    if (!RenamedFormat(job, formatText, format) &&
        (!ParseContentFormat(formatText, format) ||
         std::find(job.formats.begin(), job.formats.end(), format) == job.formats.end()))
        return VELLORA_SCAN_DEST_NOT_SUPPORTED;
    // Example: a 3-page job accepts pages 0 to 3; anything else is refused before any document is
    // made.
    if (page < 0 || page > job.spec.pages) return VELLORA_BAD_PARAM;
    out = JobDocument::Make(job.spec, format, page);
    // A page the format cannot make comes back null and is reported as BAD_PARAM.
    return out ? VELLORA_OK : VELLORA_BAD_PARAM;
}

}  // namespace zeltosim
