#pragma once
// A hand-made archive of one deflated member whose headers declare more
// bytes than it holds, yet no more than its data could expand to, so that
// it opens: a reader of the member believes its size until the data runs
// out. The member is served as the file manager serves members of mapped
// archives.
#include <cstdint>
#include <string>

#include "morvane/file/ram_file.h"
#include "morvane/file/zip_file_dev.h"
#include "support/zip_writer.h"

class LyingArchive {
public:
    LyingArchive(const std::string& data, uint32_t declared) {
        ZipWriter w;
        ZipMemberSpec m;
        m.name = "member.bin";
        m.data = data;
        m.method = 8;
        m.declaredSize = declared;
        w.members.push_back(m);
        bytes_ = w.build();
        auto* archive = new RamFile;
        archive->open(bytes_.data(), int32_t(bytes_.size()));
        device_.addArchive(archive, String("lying.zem"));
        archive->release();
        device_.buildIndex();
    }
    LyingArchive(const LyingArchive&) = delete;
    LyingArchive& operator=(const LyingArchive&) = delete;

    // The member with one reference for the caller, or null.
    File* open() { return device_.open(String("member.bin"), FILE_READ); }

private:
    std::string bytes_;
    ZipFileDevice device_;
};
