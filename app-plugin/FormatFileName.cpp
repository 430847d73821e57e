/*
 * Gives each job format its file-name extensions and applies them to names. WithFormatExtension
 * looks up the format's list and hands it to WithExtension, which keeps, replaces or appends the
 * extension of the path's last component. A dotted ending is replaced only when it is empty or
 * belongs to some format in kAllFormats, so other dotted names gain an extension instead.
 * FitFileName separately trims a name to a UTF-8 byte budget, counting bytes per code point.
 */
#include "FormatFileName.h"

#include <algorithm>
#include <array>

namespace {

const std::array<VEQTypes::FileFormat, 8> kAllFormats = {
    VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::JPEG,        VEQTypes::XPS,
    VEQTypes::BMP, VEQTypes::RAW,  VEQTypes::COMPACT_PDF, VEQTypes::COMPACT_XPS};

bool Contains(const std::vector<wxString>& extensions, const wxString& extension) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const wxString& known) { return known.IsSameAs(extension, false); });
}

bool IsAnyFormatsExtension(const wxString& extension) {
    return std::any_of(kAllFormats.begin(), kAllFormats.end(), [&](VEQTypes::FileFormat format) {
        return Contains(FormatExtensions(format), extension);
    });
}

size_t Utf8Bytes(wxUniChar character) {
    const wxUint32 code = character.GetValue();
    // UTF-8 length by code point: 'A' (0x41) is 1 byte, 'é' (0xE9) is 2 and '€' (0x20AC) is 3.
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

size_t Utf8Bytes(const wxString& text) {
    size_t bytes = 0;
    for (const wxUniChar character : text) {
        bytes += Utf8Bytes(character);
    }
    return bytes;
}

}  // namespace

wxString FitFileName(const wxString& name, size_t maxBytes) {
    const size_t dot = name.find_last_of('.');
    // dot > 0 makes a leading dot part of the base: ".profile" has no extension.
    const bool hasExtension = dot != wxString::npos && dot > 0;
    wxString base = hasExtension ? name.substr(0, dot) : name;
    const wxString extension = hasExtension ? name.substr(dot) : wxString();
    size_t bytes = Utf8Bytes(base) + Utf8Bytes(extension);
    // For example, "Report.pdf" with maxBytes 7 starts at 10 bytes and loses 't', 'r' and 'o' to
    // give "Rep.pdf" (7 bytes).
    while (bytes > maxBytes && base.length() > 1) {
        bytes -= Utf8Bytes(wxUniChar(base.Last()));
        base.RemoveLast();
    }
    return base + extension;
}

std::vector<wxString> FormatExtensions(VEQTypes::FileFormat format) {
    switch (format) {
    case VEQTypes::PDF:
    case VEQTypes::COMPACT_PDF:
        return {"pdf"};
    case VEQTypes::TIFF:
        return {"tif", "tiff"};
    case VEQTypes::JPEG:
        return {"jpg", "jpeg"};
    case VEQTypes::XPS:
    case VEQTypes::COMPACT_XPS:
        return {"xps"};
    case VEQTypes::BMP:
        return {"bmp"};
    case VEQTypes::RAW:
        return {"raw"};
    }
    return {};
}

wxString WithFormatExtension(const wxString& path, VEQTypes::FileFormat format) {
    return WithExtension(path, FormatExtensions(format));
}

wxString WithExtension(const wxString& path, const std::vector<wxString>& extensions) {
    if (extensions.empty()) {
        return path;
    }
    const size_t nameStart = path.find_last_of('/') == wxString::npos ? 0 : path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before nameStart lies in a folder name ("/a.b/Scan"), so it does not count as an
    // extension.
    const bool hasDot = dot != wxString::npos && dot >= nameStart;
    const wxString extension = hasDot ? path.substr(dot + 1) : wxString();
    if (hasDot && Contains(extensions, extension)) {
        return path;
    }
    // "Scan." has an empty extension and becomes "Scan.tif" for TIFF. "Report 1.5" ends in "5",
    // which no format uses, so ".tif" is appended after it.
    if (hasDot && (extension.empty() || IsAnyFormatsExtension(extension))) {
        return path.substr(0, dot + 1) + extensions.front();
    }
    return path + "." + extensions.front();
}
