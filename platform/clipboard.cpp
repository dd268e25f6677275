#include "platform/clipboard.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform {

struct GlobalBlock {
    std::vector<char> bytes;
    int32_t locks = 0;
    // Given to the clipboard: it frees the block, the caller may not.
    bool clipboards = false;
};

namespace {

struct Clipboard {
    bool open = false;
    // Emptied or given data since it was opened: published on close, and
    // what this program reads back until then.
    bool changed = false;
    // The current text block, NUL-terminated; null when there is no text.
    std::unique_ptr<GlobalBlock> data;
    ClipboardFaults faults;
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

bool sdlVideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool isText(uint32_t format) { return format == CF_TEXT || format == CF_OEMTEXT; }

// A clipboard-owned block of the text and its NUL.
std::unique_ptr<GlobalBlock> textBlock(const std::string& text) {
    auto b = std::make_unique<GlobalBlock>();
    b->bytes.assign(text.begin(), text.end());
    b->bytes.push_back('\0');
    b->clipboards = true;
    return b;
}

// The text of a block: its bytes up to the first NUL.
std::string textOf(const GlobalBlock& b) {
    const char* p = b.bytes.data();
    const size_t n = b.bytes.empty() ? 0 : strnlen(p, b.bytes.size());
    return std::string(p ? p : "", n);
}

}  // namespace

HGLOBAL globalAlloc(uint32_t, size_t bytes) {
    if (clipboard().faults.allocFails) return nullptr;
    try {
        auto b = new GlobalBlock;
        b->bytes.assign(bytes, '\0');
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void* globalLock(HGLOBAL block) {
    if (!block || block->bytes.empty() || clipboard().faults.lockFails) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

bool globalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) return false;
    return --block->locks > 0;
}

size_t globalSize(HGLOBAL block) { return block ? block->bytes.size() : 0; }

HGLOBAL globalFree(HGLOBAL block) {
    if (!block) return nullptr;
    if (block->clipboards) return block;
    delete block;
    return nullptr;
}

bool openClipboard(HWND) {
    Clipboard& c = clipboard();
    if (c.open || c.faults.openFails) return false;
    c.open = true;
    c.changed = false;
    return true;
}

bool closeClipboard() {
    Clipboard& c = clipboard();
    if (!c.open) return false;
    c.open = false;
    if (c.changed && sdlVideoUp()) SDL_SetClipboardText(latin1ToUtf8(c.data ? textOf(*c.data) : "").c_str());
    c.changed = false;
    return true;
}

bool emptyClipboard() {
    Clipboard& c = clipboard();
    if (!c.open) return false;
    c.data.reset();
    c.changed = true;
    return true;
}

HGLOBAL setClipboardData(uint32_t format, HGLOBAL block) {
    Clipboard& c = clipboard();
    if (!c.open || !isText(format) || !block || block->clipboards) return nullptr;
    block->clipboards = true;
    block->locks = 0;
    c.data.reset(block);
    c.changed = true;
    return block;
}

HGLOBAL getClipboardData(uint32_t format) {
    Clipboard& c = clipboard();
    if (!c.open || !isText(format) || c.faults.noText) return nullptr;
    // Another program may have changed SDL's clipboard since: read it
    // afresh unless this program has just set it.
    if (!c.changed && sdlVideoUp()) {
        if (!SDL_HasClipboardText()) {
            c.data.reset();
            return nullptr;
        }
        char* utf8 = SDL_GetClipboardText();
        c.data = textBlock(utf8ToLatin1(utf8 ? utf8 : ""));
        SDL_free(utf8);
    }
    return c.data.get();
}

bool isClipboardFormatAvailable(uint32_t format) {
    Clipboard& c = clipboard();
    if (!isText(format) || c.faults.noText) return false;
    if (!(c.open && c.changed) && sdlVideoUp()) return SDL_HasClipboardText() == SDL_TRUE;
    return c.data != nullptr;
}

void setClipboardFaults(const ClipboardFaults& faults) { clipboard().faults = faults; }

void resetClipboard() {
    Clipboard& c = clipboard();
    c.open = false;
    c.changed = false;
    c.data.reset();
    c.faults = ClipboardFaults();
    if (sdlVideoUp()) SDL_SetClipboardText("");
}

std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text) {
        if (ch < 0x80) {
            out += char(ch);
        } else {
            out += char(0xC0 | (ch >> 6));
            out += char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

std::string utf8ToLatin1(const std::string& text) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t cp;
        if (lead < 0x80) {
            extra = 0;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            ++i;  // a stray continuation byte or an invalid lead
            continue;
        }
        size_t k = 1;
        for (; k <= extra && i + k < n; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) break;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (k <= extra) {  // cut short: drop what was read
            i += k;
            continue;
        }
        i += k;
        // Three- and four-byte forms never hold a Latin-1 character (only
        // overlong ones would), so only the short forms can.
        if (extra <= 1 && cp <= 0xFF) out += char(cp);
    }
    return out;
}

}  // namespace platform
