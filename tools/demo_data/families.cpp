/*
 * Encodes a job's pictures, tables and raw bytes into named output files, and holds the table of
 * job families with a lookup by name. Each format method builds its whole file in memory and hands
 * it to bytes(), which alone writes to the Output and keeps the job's tally. The methods set
 * current_ before anything can go wrong, because fail() takes the file name for its OutputError
 * from there.
 */
#include "tools/demo_data/families.h"

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-tga.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/body.h"
#include "tools/demo_data/gui_families.h"
#include "tools/demo_data/output.h"
#include "tools/demo_data/png_out.h"
#include "tools/demo_data/world_sprites.h"

namespace demo_data {

namespace {

// Lowers only the letters of s, so "A.PNG" matches ".png", but tail itself must be given in lower
// case.
bool endsWith(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Passes the length explicitly, so zero bytes inside binary data don't cut the result short.
std::string bytesOf(const StringFile& file) { return std::string(file.str().data(), file.str().length()); }

}  // namespace

// 32-bit FNV-1a: the seed depends on the name alone, so a job starts from the same random state
// whatever ran before it. Renaming a job changes its seed.
uint32_t seedOf(std::string_view jobName) {
    uint32_t h = 2166136261u;
    for (char c : jobName) {
        // Without the cast, a negative char would sign-extend and flip the upper bits too, giving
        // other seeds where char is signed.
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

JobContext::JobContext(Output& output, const std::string& jobName)
    : output_(output), jobName_(jobName), random_(seedOf(jobName)) {}

void JobContext::bytes(const std::string& name, std::string_view data) {
    current_ = name;
    output_.write(name, data);
    // Reached only when the write didn't throw, so the tally holds written files only.
    names_.push_back(name);
    bytes_ += data.size();
}

// Writes one "{key} = {text}" line per key in the order keys() gives, with lastKey held back to
// the end: a, b, c with lastKey b comes out as a, c, b. An empty lastKey keeps the order as it is.
void JobContext::dictionary(const std::string& name, const Dictionary& table, const std::string& lastKey) {
    current_ = name;
    std::vector<String> keys;
    table.keys(keys);
    std::string out;
    auto line = [&](const String& key) {
        out += '{';
        appendEscaped(out, key);
        out += "} = {";
        appendEscaped(out, table.contains(key) ? table.Find(key) : String());
        out += "}\r\n";
    };
    const String last(lastKey.c_str());
    for (const String& key : keys)
        if (lastKey.empty() || key.compare(last) != 0) line(key);
    if (!lastKey.empty()) {
        // Nothing has been written yet, so a missing last key leaves no partial file.
        if (!table.contains(last)) fail("the table has no " + lastKey);
        line(last);
    }
    bytes(name, out);
}

// The extension picks the encoder; any other name gets ".zar" added, so "gui/a" becomes
// "gui/a.zar". Callers need the returned name to refer to the file.
std::string JobContext::image(const std::string& name, Image* picture) {
    if (endsWith(name, ".jpg") || endsWith(name, ".jpeg")) {
        jpeg(name, picture);
        return name;
    }
    if (endsWith(name, ".png")) {
        png(name, picture);
        return name;
    }
    if (endsWith(name, ".tga")) {
        tga(name, picture);
        return name;
    }
    zar(name + ".zar", picture);
    return name + ".zar";
}

void JobContext::zar(const std::string& fileName, Image* picture) {
    current_ = fileName;
    if (!picture) fail("no picture");
    RefPtr<ImageZAR> record(ImageZAR::create(picture, true));
    if (!record) fail("the picture does not convert to a ZAR record");
    RefPtr<StringFile> file(new StringFile);
    {
        // The inner block destroys the stream before bytesOf reads the file.
        BOStream out(file.get());
        record->write(out);
        if (out.fail()) fail("the ZAR record does not write");
    }
    bytes(fileName, bytesOf(*file));
}

void JobContext::png(const std::string& fileName, Image* picture) {
    current_ = fileName;
    if (!picture) fail("no picture");
    const std::string data = encodePng(picture);
    // An empty string is how a failed encoding shows here.
    if (data.empty()) fail("the picture does not encode as PNG");
    bytes(fileName, data);
}

void JobContext::jpeg(const std::string& fileName, Image* picture, int32_t quality) {
    current_ = fileName;
    if (!picture) fail("no picture");
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        // Both the returned count and the stream state must be good before the bytes are passed
        // on.
        if (JpegFormat::write(picture, out, quality, nullptr) <= 0 || out.fail())
            fail("the picture does not encode as JPEG");
    }
    bytes(fileName, bytesOf(*file));
}

void JobContext::tga(const std::string& fileName, Image* picture, bool withAlpha) {
    current_ = fileName;
    if (!picture) fail("no picture");
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        if (TargaFormat::write(picture, out, withAlpha) <= 0 || out.fail()) fail("the picture does not encode as TGA");
    }
    bytes(fileName, bytesOf(*file));
}

// Always throws, so callers carry on past their checks without a return.
void JobContext::fail(const std::string& why) const { throw OutputError(current_, why); }

// ---------------------------------------------------------------- the table

const std::vector<Family>& families() {
    // Built once, on the first call, and constant afterwards, so pointers to its rows stay valid.
    static const std::vector<Family> table = {
        {"texts", textJobs},
        {"tables", tableJobs},
        // GUI art, fonts, cursors and the title screen's media.
        {"art", artJobs},
        {"fonts", fontJobs},
        {"cursors", cursorJobs},
        {"media", mediaJobs},
        {"tiles", tileJobs},
        {"sounds", soundJobs},
        {"marks", markJobs},
        {"characters", characterJobs},
        {"portraits", portraitJobs},
        {"items", itemJobs},
        {"effects", effectJobs},
        {"objects", objectJobs},
        {"voices", voiceJobs},
        // After every pool job, on the generator's own thread.
        {"entities", entityJobs, true},
        {"missions", missionJobs, true},
    };
    return table;
}

// Matches the exact name, case included, and returns null for an unknown one.
const Family* findFamily(std::string_view name) {
    for (const Family& f : families())
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace demo_data
