// The checked formatter of texts from the tables. An input is a format
// text, a NUL, then arguments: a kind byte ('s' text, anything else an
// integer) followed by a text up to the next NUL or four integer bytes.
// The formatter takes only the arguments it was given: the sanitizers see
// any read past them. A result that is not the format as written has no
// conversion left that would take an argument.
#include <cstring>
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "fuzz/support/fuzz_driver.h"

namespace fuzz_help_format {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return;
    QuietWarnings quiet;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    const char* zero = static_cast<const char*>(std::memchr(p, 0, size));
    const char* formatEnd = zero ? zero : end;
    const String format(p, uint32_t(formatEnd - p));
    std::vector<FormatArg> args;
    for (const char* q = zero ? zero + 1 : end; q < end && args.size() < 64;) {
        const char kind = *q++;
        if (kind == 's') {
            const char* stop = static_cast<const char*>(std::memchr(q, 0, size_t(end - q)));
            if (!stop) stop = end;
            args.emplace_back(String(q, uint32_t(stop - q)));
            q = stop < end ? stop + 1 : end;
        } else {
            uint32_t v = 0;
            for (int i = 0; i < 4 && q < end; ++i) v |= uint32_t(uint8_t(*q++)) << (8 * i);
            args.emplace_back(int32_t(v));
        }
    }
    const String out = formatChecked(String("fuzz"), format, args);
    if (!(out == format)) {
        // Formatted: every conversion consumed an argument of its kind, so
        // there were at least as many arguments as conversions.
        size_t conversions = 0;
        for (uint32_t i = 0; i + 1 < format.length(); ++i)
            if (format[i] == '%') {
                if (format[i + 1] == '%') {
                    ++i;
                    continue;
                }
                ++conversions;
            }
        FUZZ_CHECK(conversions <= args.size());
    }
}

std::vector<std::string> seeds() {
    using namespace std::string_literals;
    const std::string name = "s"s + "Vera"s + '\0';
    const std::string number = "d\x0c\0\0\0"s;
    return {
        "%s\nHit points: %d of %d\nSquad slot %d"s + '\0' + name + number + number + number,
        "%s (dead)"s + '\0' + name,
        "Use %s (key %d)"s + '\0' + name + number,
        "%3d%%"s + '\0' + number,
        "%a %c %e %f %g %n %o %p %u %x %X %hd %ld %lld %zu %*d %.*s"s + '\0' + name + number,
        "%-+ #012.5d %5.2s %i %%"s + '\0' + number + name + number,
        "%s %s"s + '\0' + name,
    };
}

}  // namespace fuzz_help_format
