#include "morvane/string/dictionary.h"

#include <algorithm>
#include <string>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/time/profile.h"

namespace {

// Character classes of the token syntax.
enum : uint8_t {
    kSeparator = 0x01,    // skipped between tokens
    kWordEnd = 0x02,      // ends a bare word (not consumed)
    kWordSpecial = 0x04,  // needs attention inside a bare word
    kQuoteSpecial = 0x08, // needs attention inside a quoted string
    kBraceSpecial = 0x10, // needs attention inside a brace block
};

struct CharClasses {
    uint8_t of[256] = {};
    constexpr CharClasses() {
        for (unsigned char c : {' ', '\t', '\r', '\n', ',', ';'}) of[c] |= kSeparator | kWordEnd;
        for (unsigned char c : {'=', '{', '}'}) of[c] |= kWordEnd;
        for (int c = 0; c < 256; ++c)
            if (of[c] & kWordEnd) of[c] |= kWordSpecial;
        for (unsigned char c : {'\\', '/', '\0'}) of[c] |= kWordSpecial;
        for (unsigned char c : {'"', '\\', '\n', '\r', '\0'}) of[c] |= kQuoteSpecial;
        for (unsigned char c : {'{', '}', '\\', '/', '\n', '\r', '\0'}) of[c] |= kBraceSpecial;
    }
};
constexpr CharClasses charClasses;

String makeString(const std::string& text) {
    return text.empty() ? String() : String(text.data(), uint32_t(text.size()));
}

}  // namespace

// Writes text so that the tokenizer reads it back unchanged inside braces.
// A double quote is plain text there and goes as it is; what would end the
// block, open a comment or lose its meaning to the character rules gets a
// backslash.
void appendEscaped(std::string& out, const String& text) {
    const char* s = text.c_str();
    const uint32_t n = text.length();
    for (uint32_t i = 0; i < n; ++i) {
        const char c = s[i];
        switch (c) {
        case '\\':
        case '{':
        case '}':
            out += '\\';
            out += c;
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '/':
            // "//" and "/*" would open a comment.
            if (i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '*')) out += '\\';
            out += c;
            break;
        case '\0':
            // Not representable: the reader drops NUL bytes.
            break;
        default:
            out += c;
            break;
        }
    }
}

// The token reader over one text. Positions never pass the end; every loop
// consumes at least one character per turn, so no input can make it hang.
class Dictionary::Tokenizer {
public:
    enum Result { ok, end, failed };
    enum Kind { symbol, quoted, braced, word };

    struct Token {
        std::string text;
        Kind kind = word;
        // The first character came through a backslash, so a leading "{" is
        // text rather than syntax.
        bool escapedFirst = false;

        void reset() {
            text.clear();
            kind = word;
            escapedFirst = false;
        }
        bool is(char c) const { return kind == symbol && text[0] == c; }
        bool isStrayWord() const { return kind == word && text.empty(); }
    };

    Tokenizer(const char* text, uint32_t length, const char* fileName, int32_t firstLine)
        : p_(reinterpret_cast<const unsigned char*>(text)),
          end_(p_ + (text ? length : 0)),
          fileName_(fileName ? fileName : ""),
          line_(firstLine) {}

    bool atEnd() const { return p_ == end_; }
    int32_t line() const { return line_; }
    const char* fileName() const { return fileName_; }

    // Skips separators and comments.
    void skipSeparators() {
        while (p_ != end_) {
            const unsigned char c = *p_;
            if (charClasses.of[c] & kSeparator) {
                if (c == '\n') ++line_;
                ++p_;
            } else if (c == '/' && p_ + 1 != end_ && p_[1] == '/') {
                lineComment();
            } else if (c == '/' && p_ + 1 != end_ && p_[1] == '*') {
                blockComment();
            } else if (c == '\0') {
                nulByte();
                ++p_;
            } else {
                break;
            }
        }
    }

    // Skips one character (none at the end).
    void skipOne() {
        if (p_ == end_) return;
        if (*p_ == '\n') ++line_;
        ++p_;
    }

    // Skips separators, then reads one token. end: the text ended before a
    // token; failed: a quoted string was not closed (warned).
    Result next(Token& t) {
        t.reset();
        skipSeparators();
        if (p_ == end_) return end;
        const unsigned char c = *p_;
        if (c == '=' || c == '#') {
            t.kind = symbol;
            t.text = char(c);
            ++p_;
            return ok;
        }
        if (c == '"') return quotedString(t);
        if (c == '{') return braceBlock(t);
        return bareWord(t);
    }

private:
    void appendRun(Token& t, uint8_t stopClass) {
        const unsigned char* start = p_;
        while (p_ != end_ && !(charClasses.of[*p_] & stopClass)) ++p_;
        if (p_ != start) t.text.append(reinterpret_cast<const char*>(start), size_t(p_ - start));
    }

    // One character of a token under the escape rules; p_ is not at the end.
    void takeChar(Token& t) {
        unsigned char c = *p_++;
        switch (c) {
        case '\\':
            if (p_ == end_) return;  // a final backslash ends the text
            c = *p_++;
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
            else if (c == '\n')
                ++line_;
            else if (c == '\0') {
                nulByte();
                return;
            }
            if (t.text.empty()) t.escapedFirst = true;
            t.text += char(c);
            return;
        case '\n':
            ++line_;
            return;
        case '\r':
            return;
        case '\0':
            nulByte();
            return;
        default:
            t.text += char(c);
            return;
        }
    }

    // From "//" up to, not including, the next line end.
    void lineComment() {
        p_ += 2;
        while (p_ != end_ && *p_ != '\r' && *p_ != '\n') ++p_;
    }

    // From "/*" through the next "*/".
    void blockComment() {
        const int32_t openLine = line_;
        p_ += 2;
        for (;;) {
            if (p_ == end_) {
                MV_WARNING("%s:%d: missing end of comment opened on line: %d", fileName_, line_, openLine);
                return;
            }
            if (*p_ == '*' && p_ + 1 != end_ && p_[1] == '/') {
                p_ += 2;
                return;
            }
            if (*p_ == '\n') ++line_;
            ++p_;
        }
    }

    // Drops a NUL byte; the first of a text is reported.
    void nulByte() {
        if (nulWarned_) return;
        nulWarned_ = true;
        MV_WARNING("%s:%d: NUL byte ignored", fileName_, line_);
    }

    Result quotedString(Token& t) {
        t.kind = quoted;
        ++p_;
        for (;;) {
            appendRun(t, kQuoteSpecial);
            if (p_ == end_) {
                MV_WARNING("%s:%d:expected \"", fileName_, line_);
                return failed;
            }
            if (*p_ == '"') {
                ++p_;
                return ok;
            }
            takeChar(t);
        }
    }

    Result braceBlock(Token& t) {
        t.kind = braced;
        const int32_t openLine = line_;
        ++p_;
        uint32_t depth = 1;
        for (;;) {
            appendRun(t, kBraceSpecial);
            if (p_ == end_) {
                MV_WARNING("%s:%d: missing closing brace for opening brace from line: %d", fileName_, line_,
                           openLine);
                return ok;
            }
            const unsigned char c = *p_;
            if (c == '{') {
                ++depth;
                t.text += '{';
                ++p_;
            } else if (c == '}') {
                ++p_;
                if (--depth == 0) return ok;
                t.text += '}';
            } else if (c == '/') {
                if (p_ + 1 != end_ && p_[1] == '/') {
                    lineComment();  // its line end is then dropped
                } else if (p_ + 1 != end_ && p_[1] == '*') {
                    blockComment();
                } else {
                    t.text += '/';
                    ++p_;
                }
            } else {
                takeChar(t);
            }
        }
    }

    Result bareWord(Token& t) {
        t.kind = word;
        for (;;) {
            appendRun(t, kWordSpecial);
            if (p_ == end_) return ok;
            const unsigned char c = *p_;
            if (charClasses.of[c] & kWordEnd) return ok;
            if (c == '/') {
                if (p_ + 1 != end_ && p_[1] == '/') {
                    // The word ends at a line comment; its line end stays
                    // a separator.
                    lineComment();
                    return ok;
                }
                if (p_ + 1 != end_ && p_[1] == '*') {
                    blockComment();
                } else {
                    t.text += '/';
                    ++p_;
                }
            } else {
                takeChar(t);
            }
        }
    }

    const unsigned char* p_;
    const unsigned char* end_;
    const char* fileName_;
    int32_t line_;
    bool nulWarned_ = false;
};

void Dictionary::beginLoad() {
    includeCount_ = 0;
    loadedBytes_ = 0;
    overBudget_ = false;
}

bool Dictionary::parse(const char* text, uint32_t length, const char* fileName) {
    if (includeDepth_ == 0) beginLoad();
    return parseText(text, length, fileName);
}

bool Dictionary::parseText(const char* text, uint32_t length, const char* fileName) {
    if (!text || length == 0) return true;
    Tokenizer tokens(text, length, fileName, 1);
    Tokenizer::Token key;
    Tokenizer::Token value;
    for (;;) {
        Tokenizer::Result r = tokens.next(key);
        if (r == Tokenizer::end) {
            MV_WARNING("%s:%d: expected token, found end of text", tokens.fileName(), tokens.line());
            return false;
        }
        if (r == Tokenizer::failed) return false;

        if (key.isStrayWord()) {
            // A stray "}" reads as an empty word.
            MV_WARNING("%s:%d: encountered empty token", tokens.fileName(), tokens.line());
            tokens.skipOne();
        } else if (key.is('=')) {
            MV_WARNING("%s:%d: expected token not =", tokens.fileName(), tokens.line());
            return false;
        } else if (!key.text.empty() && key.text[0] == '{' && !key.escapedFirst) {
            MV_WARNING("%s:%d: expected token not {", tokens.fileName(), tokens.line());
            return false;
        } else if (key.is('#')) {
            if (!include(tokens)) return false;
        } else {
            r = tokens.next(value);
            if (r == Tokenizer::end) {
                MV_WARNING("%s:%d: missing value for key: %s", tokens.fileName(), tokens.line(), key.text.c_str());
                return false;
            }
            if (r == Tokenizer::failed) return false;
            if (value.is('=')) {
                r = tokens.next(value);
                if (r == Tokenizer::failed) return false;
                if (r == Tokenizer::end) value.reset();  // "key =" at the end: empty value
            }
            String k = makeString(key.text);
            if (!insert(k, makeString(value.text))) MV_WARNING("Dictionary: duplicate key inserted: %s", k.c_str());
        }

        tokens.skipSeparators();
        if (tokens.atEnd()) return true;
    }
}

bool Dictionary::include(Tokenizer& tokens) {
    Tokenizer::Token command;
    Tokenizer::Result r = tokens.next(command);
    if (r == Tokenizer::end) {
        MV_WARNING("%s:%d: expected token, found end of text", tokens.fileName(), tokens.line());
        return false;
    }
    if (r == Tokenizer::failed) return false;
    if (command.text != "include") {
        MV_WARNING("%s:%d: invalid #command: %s", tokens.fileName(), tokens.line(), command.text.c_str());
        return false;
    }
    Tokenizer::Token name;
    r = tokens.next(name);
    if (r == Tokenizer::end) {
        MV_WARNING("%s:%d: missing file name for #include", tokens.fileName(), tokens.line());
        return false;
    }
    if (r == Tokenizer::failed) return false;
    // Names are relative to the search path, not to the including file, and
    // must stay inside it. A file that includes itself stops at the depth
    // limit instead of exhausting the stack.
    if (!FileManager::isDataName(makeString(name.text))) {
        MV_WARNING("%s:%d: #include refused, not a data file name: %s", tokens.fileName(), tokens.line(),
                   name.text.c_str());
        return true;
    }
    if (includeDepth_ >= maxIncludeDepth) {
        MV_WARNING("%s:%d: #include nested too deeply: %s", tokens.fileName(), tokens.line(), name.text.c_str());
        return true;
    }
    if (includeCount_ >= maxIncludes) {
        MV_WARNING("%s:%d: #include refused, too many includes: %s", tokens.fileName(), tokens.line(),
                   name.text.c_str());
        return true;
    }
    ++includeCount_;
    ++includeDepth_;
    const bool loaded = loadFile(name.text.c_str());
    --includeDepth_;
    // Past the byte budget the whole load stops, not just this include.
    if (overBudget_) return false;
    if (!loaded) MV_WARNING("%s:%d: could not include %s", tokens.fileName(), tokens.line(), name.text.c_str());
    return true;
}

String Dictionary::Find(const String& key) const {
    static Profile profile("Dictionary::Find");
    ProfileScope section(profile);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (missListener_) missListener_->missed(*this, key);
        return String();
    }
    return expansion_ ? expansion_->expand(it->second) : it->second;
}

bool Dictionary::insert(const String& key, const String& value) {
    auto [it, added] = entries_.try_emplace(key, value);
    if (!added) it->second = value;
    return added;
}

void Dictionary::keys(std::vector<String>& out) const {
    out.reserve(out.size() + entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
}

String Dictionary::expand(const String& text) const {
    if (text.isEmpty()) return String();
    String result = text;
    for (const auto& [key, value] : entries_) result.replaceAll(key, value);
    return result;
}

int32_t Dictionary::tokenize(const String& text, std::vector<String>& tokens) {
    tokens.clear();
    Tokenizer reader(text.c_str(), text.length(), "", 0);
    Tokenizer::Token t;
    while (reader.next(t) == Tokenizer::ok) {
        if (t.isStrayWord()) {
            // Stepping over it keeps a stray "}" from stalling the loop.
            MV_WARNING("%s:%d: encountered empty token", reader.fileName(), reader.line());
            reader.skipOne();
            continue;
        }
        tokens.push_back(makeString(t.text));
    }
    return int32_t(tokens.size());
}
bool Dictionary::Load(const char* fileName) {
    if (includeDepth_ == 0) beginLoad();
    return loadFile(fileName);
}

bool Dictionary::loadFile(const char* fileName) {
    static Profile profile("Dictionary::Load");
    ProfileScope section(profile);

    if (overBudget_) return false;
    File* file = fileManager.open(String(fileName), FILE_READ);
    if (!file) return false;
    // The size is what the file claims (an archive member or a body only
    // declares it): the text grows as bytes arrive, never past the budget.
    const int32_t declared = file->size();
    std::string text;
    uint32_t have = 0;
    bool failed = declared < 0;
    while (!failed && have < uint32_t(declared)) {
        if (loadedBytes_ >= maxLoadBytes) {
            overBudget_ = true;
            break;
        }
        if (have == text.size()) {
            const uint64_t room = std::min<uint64_t>(uint32_t(declared), have + (maxLoadBytes - loadedBytes_));
            text.resize(size_t(std::min<uint64_t>(room, std::max<uint64_t>(uint64_t(have) * 2, 64u << 10))));
        }
        const int32_t n = file->read(text.data() + have, int32_t(text.size() - have));
        if (n <= 0) {
            failed = true;
            break;
        }
        have += uint32_t(n);
        loadedBytes_ += uint32_t(n);
    }
    file->release();  // before any #include opens more
    if (overBudget_) {
        MV_WARNING("%s: loading stopped: with its includes it reads more than %u bytes", fileName,
                   unsigned(maxLoadBytes));
        return false;
    }
    if (failed) return false;
    return parseText(text.data(), have, fileName);
}

bool Dictionary::save(const char* fileName) const {
    File* file = fileManager.open(String(fileName), FILE_WRITE);
    if (!file) return false;
    bool ok = write(*file);
    ok = file->finish() == 0 && ok;
    file->release();
    return ok;
}

bool Dictionary::write(File& file) const {
    std::string out;
    bool ok = true;
    // Writes what has been gathered; false once any write falls short.
    auto drain = [&] {
        size_t done = 0;
        while (ok && done < out.size()) {
            const int32_t n = file.write(out.data() + done, int32_t(std::min<size_t>(out.size() - done, 1u << 20)));
            if (n <= 0) ok = false;
            done += size_t(n > 0 ? n : 0);
        }
        out.clear();
    };
    for (const auto& [key, value] : entries_) {
        out += '{';
        appendEscaped(out, key);
        out += "} = {";
        appendEscaped(out, value);
        out += "}\r\n";
        if (out.size() >= (64u << 10)) drain();
        if (!ok) break;
    }
    drain();
    return ok;
}
