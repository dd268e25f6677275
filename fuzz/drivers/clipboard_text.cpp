// Text another program left on the system clipboard (UTF-8), as the
// clipboard stand-in reads it and the edit boxes paste it. The first byte
// chooses the boxes' length limit, where the caret stands and whether part
// of the text is selected. The conversion keeps only Latin-1 and is stable
// through a round trip; after the paste every box holds only characters of
// its set, within its limit, with the caret and anchor inside the text, and
// a number box shows its value in the canonical form.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/gui_font.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wedit_box.h"
#include "platform/clipboard.h"

namespace fuzz_clipboard_text {

namespace {

// The text on the clipboard, as the stand-in keeps it after reading SDL's.
void putOnClipboard(const std::string& latin1) {
    platform::HGLOBAL b = platform::globalAlloc(platform::GMEM_MOVEABLE, latin1.size() + 1);
    FUZZ_CHECK(b != nullptr);
    char* p = static_cast<char*>(platform::globalLock(b));
    FUZZ_CHECK(p != nullptr);
    std::memcpy(p, latin1.c_str(), latin1.size() + 1);
    platform::globalUnlock(b);
    FUZZ_CHECK(platform::openClipboard(nullptr));
    platform::emptyClipboard();
    FUZZ_CHECK(platform::setClipboardData(platform::CF_OEMTEXT, b) == b);
    platform::closeClipboard();
}

std::string textOf(const WEditBox& box) { return std::string(box.getText().c_str(), box.getText().length()); }

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return;
    const std::string utf8(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string latin1 = platform::utf8ToLatin1(utf8);
    FUZZ_CHECK(latin1.size() <= utf8.size());
    FUZZ_CHECK(platform::utf8ToLatin1(platform::latin1ToUtf8(latin1)) == latin1);
    platform::resetClipboard();
    putOnClipboard(latin1);

    const int32_t maxLength = 1 + data[0] % 40;
    const int32_t steps = (data[0] >> 3) % 8;
    const bool select = (data[0] & 0x80) != 0;
    for (int kind = 0; kind < 3; ++kind) {
        WEditBox* box = kind == 0   ? new WEditBox(nullptr, Rect{0, 0, 60, 20}, String("a b c"), Callback())
                        : kind == 1 ? static_cast<WEditBox*>(new WIntBox(nullptr, Rect{0, 0, 60, 20}, -12, Callback()))
                                    : new WFloatBox(nullptr, Rect{0, 0, 60, 20}, 0.5f, Callback());
        box->setFont(fuzzConsoleFont());
        box->setMaxLength(maxLength);
        box->selectAll();
        box->onKeyPress(key::home, 0, 0);
        for (int32_t i = 0; i < steps; ++i) box->onKeyPress(key::right, 0, select ? modifier::shift : 0);
        box->onKeyPress('V', 0, modifier::control);

        const std::string text = textOf(*box);
        FUZZ_CHECK(int32_t(text.size()) <= box->maxLength());
        FUZZ_CHECK(box->caret() >= 0 && box->caret() <= int32_t(text.size()));
        FUZZ_CHECK(box->anchor() >= 0 && box->anchor() <= int32_t(text.size()));
        for (char ch : text) {
            uint8_t c = uint8_t(ch);
            box->filterChar(c);
            FUZZ_CHECK(c == uint8_t(ch));
        }
        String canonical;
        if (kind == 1) canonical.format("%d", static_cast<WIntBox*>(box)->value());
        if (kind == 2) canonical.format("%1.5g", double(static_cast<WFloatBox*>(box)->value()));
        // A canonical form past the limit is cut like any text.
        if (kind != 0) FUZZ_CHECK(text == std::string(canonical.c_str()).substr(0, size_t(box->maxLength())));
        // The view keeps the caret's arithmetic in range.
        FUZZ_CHECK(box->scrollX() <= 0);
        delete box;
    }
    platform::resetClipboard();
}

std::vector<std::string> seeds() {
    return {
        std::string("\x05") + "hello world",
        std::string("\x9c") + "na\xC3\xAFve caf\xC3\xA9 \xE2\x98\x83 snow",
        std::string("\x21") + "-123456789012345",
        std::string("\x27") + "1.5e+10 and 2e-3",
        std::string("\x10") + "tab\tline\nfeed\x01 \xF0\x9F\x98\x80",
        std::string("\xff") + "\xC3\x28\xA0\xA1\xE2\x82\xF0\x90\x28\xBC",
        std::string("\x00", 1) + std::string(300, 'x'),
    };
}

}  // namespace fuzz_clipboard_text
