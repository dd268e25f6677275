// Dictionary text files, loaded by name through the file manager as the
// options, style and rule loaders do, with "#include" served from memory:
// "main.cfg" is the input, "part.cfg" its first half and "claims.cfg" the
// input in a file that claims 2 GiB, which never loads. Loading must give
// the same table as parsing the same text; the table must save and load
// back unchanged; every key must find its value, also through an expansion
// table made of the file itself.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/tables.h"
#include "tools/gui_data.h"

namespace fuzz_dictionary {

namespace {

bool sameTable(const Dictionary& a, const Dictionary& b) {
    std::vector<String> ka, kb;
    a.keys(ka);
    b.keys(kb);
    if (ka.size() != kb.size()) return false;
    for (size_t i = 0; i < ka.size(); ++i)
        if (ka[i] != kb[i] || a.Find(ka[i]) != b.Find(kb[i])) return false;
    return true;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    auto* device = new MemoryFileDevice;
    device->add("main.cfg", data, size);
    device->add("part.cfg", data, size / 2);
    // The same bytes in a file that claims 2 GiB, as a lying archive member.
    device->add("claims.cfg", data, size, INT32_MAX);
    {
        MountedFiles mounted(device);
        Dictionary loaded;
        const bool ok = loaded.Load("main.cfg");
        // Its data ends long before what it claims: never read whole.
        Dictionary claimed;
        FUZZ_CHECK(!claimed.Load("claims.cfg"));

        // The same text parsed from memory: the same verdict when no file
        // was included, and the same table when the include files could not
        // have mattered.
        const int32_t opens = device->opened();
        Dictionary parsed;
        const bool parsedOk = parsed.parse(stringOf(std::string(reinterpret_cast<const char*>(data), size)), "main.cfg");
        if (device->opened() == opens) {
            FUZZ_CHECK(ok == parsedOk);
            FUZZ_CHECK(sameTable(loaded, parsed));
        }

        // What save writes reads back as the same table.
        FUZZ_CHECK(loaded.save("saved.cfg"));
        Dictionary again;
        FUZZ_CHECK(again.Load("saved.cfg") || loaded.size() == 0);
        FUZZ_CHECK(sameTable(loaded, again));

        std::vector<String> keys;
        loaded.keys(keys);
        FUZZ_CHECK(keys.size() == loaded.size());
        // Lookups through an expansion table taken from the same file.
        Dictionary lookup = loaded;
        lookup.setExpansion(&loaded);
        for (size_t i = 0; i < keys.size() && i < 8; ++i) lookup.Find(keys[i]);

        std::vector<String> tokens;
        Dictionary::tokenize(stringOf(std::string(reinterpret_cast<const char*>(data), size)), tokens);
    }
    device->release();
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    // A table written by the dictionary's own writer.
    {
        Dictionary d;
        d.insert("Resolution", "800x600");
        d.insert("Player Name", "Rook \"the\" Quiet");
        d.insert("style", "{ font = arial; size = 12 }");
        d.insert("path", "gui\\cursors.cfg // not a comment");
        d.insert("", "empty key");
        d.insert("{brace", "multi\nline\tvalue");
        auto* device = new MemoryFileDevice;
        {
            MountedFiles mounted(device);
            d.save("seed.cfg");
            File* f = device->open("seed.cfg", FILE_READ);
            std::string text(size_t(f->size()), '\0');
            f->read(text.data(), f->size());
            f->release();
            seeds.push_back(text);
        }
        device->release();
    }
    seeds.push_back(
        "// options\n"
        "Resolution = 1024x768\n"
        "\"Player Name\" = \"Rook\", Volume 80; Music = on\n"
        "Style { font = \"arial\" /* block\ncomment */ size = 12 { nested } }\n"
        "Escaped \\{not a block\\} Path gui\\\\data\n"
        "#include part.cfg\n"
        "Duplicate = 1\nDuplicate = 2\n"
        "Last =\n");
    seeds.push_back("a = b\n#include main.cfg\n#include part.cfg\nc = d\n");
    // The demo data set's cursor file: braced values with quotes and commas.
    seeds.push_back(gui_data::cursorText());
    // Includes of a file that only claims its size, and of itself (which the
    // byte budget and the include count stop).
    seeds.push_back("a = b\n#include claims.cfg\nc = d\n#include main.cfg\n#include main.cfg\n");
    // The demo data set's rule table: braces escaped inside braces.
    seeds.push_back(demo_data::tables::raceTableText());
    seeds.push_back("key \"never closed\n");
    seeds.push_back("= value\n{brace} = x\n#define y\n#include ../outside.cfg\n}stray\n/* open");
    return seeds;
}

}  // namespace fuzz_dictionary
