// The checked formatter for printf formats from the text tables: the
// format is outside data, so each conversion is checked against the
// argument the caller passed before anything is read.
#include <cstdio>
#include <string>

#include "play/widgets/wmisc_gui.h"
#include "morvane/core/log.h"

namespace {

// Widths and precisions beyond this are refused: a table text could
// otherwise ask for gigabytes of padding.
constexpr long maxField = 1024;

// Reads digits at p; false when the number exceeds maxField.
bool readNumber(const std::string& f, size_t& p, long& out) {
    out = 0;
    while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
        out = out * 10 + (f[p] - '0');
        if (out > maxField) return false;
        ++p;
    }
    return true;
}

// The formatted text, or false when the format does not fit the arguments.
bool formatInto(const std::string& f, const std::vector<FormatArg>& args, std::string& out) {
    size_t next = 0;
    for (size_t p = 0; p < f.size();) {
        if (f[p] != '%') {
            out += f[p++];
            continue;
        }
        const size_t start = p++;
        if (p < f.size() && f[p] == '%') {
            out += '%';
            ++p;
            continue;
        }
        while (p < f.size() && std::string("-+ #0").find(f[p]) != std::string::npos) ++p;
        long number = 0;
        if (!readNumber(f, p, number)) return false;
        if (p < f.size() && f[p] == '.') {
            ++p;
            if (!readNumber(f, p, number)) return false;
        }
        if (p >= f.size()) return false;
        const char conversion = f[p++];
        if (conversion != 's' && conversion != 'd' && conversion != 'i') return false;
        if (next >= args.size()) return false;
        const FormatArg& arg = args[next++];
        const std::string directive = f.substr(start, p - start);
        char buffer[2 * maxField + 64];
        int n = 0;
        if (conversion == 's') {
            if (arg.kind != FormatArg::text) return false;
            // The text may be longer than the buffer: pad around it here
            // rather than truncate it.
            const std::string value(arg.textValue.c_str(), arg.textValue.length());
            const std::string textDirective = directive.substr(0, directive.size() - 1) + "s";
            n = std::snprintf(nullptr, 0, textDirective.c_str(), value.c_str());
            if (n < 0) return false;
            std::string piece(size_t(n) + 1, '\0');
            std::snprintf(piece.data(), piece.size(), textDirective.c_str(), value.c_str());
            piece.resize(size_t(n));
            out += piece;
            continue;
        }
        if (arg.kind != FormatArg::integer) return false;
        n = std::snprintf(buffer, sizeof buffer, directive.c_str(), int(arg.intValue));
        if (n < 0 || size_t(n) >= sizeof buffer) return false;
        out.append(buffer, size_t(n));
    }
    return true;
}

}  // namespace

String formatChecked(const String& key, const String& format, const std::vector<FormatArg>& args) {
    const std::string f(format.c_str(), format.length());
    std::string out;
    if (!formatInto(f, args, out)) {
        MV_WARNING("Format of %s does not fit its arguments", key.c_str());
        return format;
    }
    return String(out.c_str(), uint32_t(out.size()));
}
