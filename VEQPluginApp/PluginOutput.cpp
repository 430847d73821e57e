/*
 * Writes a session's scanned images as files in the save folder. Each file's name comes from the
 * image's source type, its position in the list and the extension the format table gives its
 * format. Its bytes go out through WriteFileWhole, after leftover temporaries in the folder have
 * been removed. A failed image is counted and the loop goes on. The report carries the counts and
 * the first system error number for the caller's message.
 */
#include "PluginOutput.h"

#include <cstring>
#include <string>

#include "Logger.h"
#include "WholeFile.h"

// Linear search in which the first matching entry wins; for an unlisted format the empty result
// makes OutputFileName end the name in a bare dot.
wxString ExtensionOf(const FormatTable& formats, veq::types::FileFormat format) {
    for (const auto& entry : formats) {
        if (entry.first == format) {
            return entry.second;
        }
    }
    return wxString();
}

// Source types other than mailbox, scan or none get no prefix, and the number is not padded:
// folder "/s/", a mailbox image, 2 and "jpg" give "/s/Mailbox_image2.jpg".
wxString OutputFileName(const wxString& folder, int sourceType, size_t number, const wxString& extension) {
    wxString prefix;
    if (sourceType == veq::VEQScannedImageSourceMailbox) {
        prefix = "Mailbox_";
    } else if (sourceType == veq::VEQScannedImageSourceScan || sourceType == veq::VEQScannedImageSourceNone) {
        prefix = "Scan_";
    }
    return folder + prefix + "image" + wxString::Format("%zu", number) + "." + extension;
}

OutputReport WriteScannedImages(const wxString& folder,
                                const std::vector<std::shared_ptr<veq::VEQScannedImage>>& images,
                                const FormatTable& formats) {
    OutputReport report;
    // What runs killed mid-write left in this folder goes first.
    RemoveStaleTemporariesIn(std::string(folder.utf8_str()));
    for (size_t i = 0; i < images.size(); ++i) {
        veq::VEQScannedImage& image = *images[i];
        const wxString path =
            OutputFileName(folder, image.GetImageSourceType(), i + 1, ExtensionOf(formats, image.GetType()));
        std::shared_ptr<std::vector<unsigned char>> data = image.GetImageData();
        if (!data || data->empty()) {
            VEQLOG(Error) << "Image " << static_cast<int>(i + 1) << " has no data, " << path << " not written";
            ++report.m_failed;
            continue;
        }
        // Whole or not at all, and never through a link planted at the name.
        const int error = WriteFileWhole(std::string(path.utf8_str()), data->data(), data->size(), 0666);
        if (error != 0) {
            VEQLOG(Error) << "Cannot write " << path << " completely: " << std::strerror(error);
            ++report.m_failed;
            // Later errors are counted but do not replace the first error number, which the
            // message is built from.
            report.m_firstError = report.m_firstError != 0 ? report.m_firstError : error;
            continue;
        }
        ++report.m_written;
    }
    return report;
}
