#pragma once
// Stand-in for the system's text clipboard and the movable global memory
// blocks it trades in. A caller opens the clipboard, empties it, fills a
// block it allocated and locked, hands the block over with setClipboardData
// and closes; a reader opens, asks whether a format is there, locks the
// block getClipboardData lends it, unlocks and closes.
//
// Only text is kept (CF_TEXT and CF_OEMTEXT are the same text). The engine's
// text is 8-bit Latin-1: a close after a change gives the text to SDL's
// clipboard as UTF-8, and reading takes SDL's UTF-8 back as Latin-1,
// dropping characters outside it. Without SDL's video the text stays in
// this process, so headless programs and tests copy and paste as well;
// SDL's dummy video driver keeps it in the process too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32_user.h"

namespace platform {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

// Clipboard formats: the two forms of NUL-terminated 8-bit text.
constexpr uint32_t CF_TEXT = 1, CF_OEMTEXT = 7;
// globalAlloc flags; every block of the stand-in is movable and zero-filled.
constexpr uint32_t GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GMEM_DDESHARE = 0x2000;

// A block of the given size (the caller's until given to the clipboard);
// null when it cannot be had.
HGLOBAL globalAlloc(uint32_t flags, size_t bytes);
// The block's bytes, valid until the matching unlock; null for a null block
// or when locking fails. Locks nest.
void* globalLock(HGLOBAL block);
// True while the block stays locked.
bool globalUnlock(HGLOBAL block);
size_t globalSize(HGLOBAL block);
// Frees a block the caller owns; null when done, else the block.
HGLOBAL globalFree(HGLOBAL block);

// Opens the clipboard for this program (the owner window may be null).
// False when it is open already or cannot be opened.
bool openClipboard(HWND owner);
// Closes it; a change made while it was open is published.
bool closeClipboard();
// Drops the clipboard's contents; only while open.
bool emptyClipboard();
// Gives the block to the clipboard as the format's data (its text up to the
// first NUL); the clipboard frees it. Only while open and for a text format;
// null on failure, when the caller keeps the block.
HGLOBAL setClipboardData(uint32_t format, HGLOBAL block);
// The clipboard's block of the format, owned by the clipboard and valid
// until it is emptied or closed; null while closed, for other formats or
// when there is no text.
HGLOBAL getClipboardData(uint32_t format);
// Whether getClipboardData would have text; the clipboard need not be open.
bool isClipboardFormatAvailable(uint32_t format);

// Failures tests can force, each until it is cleared.
struct ClipboardFaults {
    bool openFails = false;
    bool noText = false;
    bool allocFails = false;
    bool lockFails = false;
};
void setClipboardFaults(const ClipboardFaults& faults);
// Closes the clipboard, drops its text (and SDL's, when up) and the faults.
void resetClipboard();

// The Latin-1 conversions of the text exchanged with SDL: every byte is one
// code point; code points above 0xFF and broken UTF-8 sequences are dropped.
std::string latin1ToUtf8(const std::string& text);
std::string utf8ToLatin1(const std::string& text);

}  // namespace platform
