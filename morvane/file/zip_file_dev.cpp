/*
 * Serves the members of zip archives as read-only files. addArchive parses an archive's central
 * directory into pending entries, and buildIndex merges those into the hash-sorted index; only
 * then can find and open see them. The first open of an entry checks its local header and caches
 * the data offset, or the failure, in the entry. openEntry then picks a reader by whether the
 * archive is a RamFile and whether the member is stored or deflated. Entries point at their
 * archive without a reference, so the device's own reference must outlive them.
 */
#include "morvane/file/zip_file_dev.h"

#include <algorithm>
#include <climits>

#include "morvane/core/log.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/unzip_file.h"

namespace {

constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t localSignature = 0x04034b50;
// These are the fixed parts of the records; names, extra fields and comments of variable length
// follow them.
constexpr uint32_t endRecordSize = 22;
constexpr uint32_t centralHeaderSize = 46;
constexpr uint32_t localHeaderSize = 30;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int. The bytes 78 56 34 12 give 0x12345678.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads exactly n bytes at a position.
bool readAt(File* f, int64_t position, void* buffer, int32_t n) {
    // File positions are int32_t, so a larger offset is refused here instead of being cut down by
    // the cast below.
    if (position < 0 || position > INT32_MAX) return false;
    if (f->seek(int32_t(position)) != int32_t(position)) return false;
    int32_t got = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // A read may return fewer bytes than asked, so it is repeated; end of file or an error before
    // n bytes fails the whole call.
    while (got < n) {
        int32_t r = f->read(out + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

// A member stored in a mapped archive: the archive's own bytes, no copy. It
// keeps the archive, and so the mapping, alive.
class ZipRamMember : public RamFile {
public:
    ZipRamMember(File* archive, const uint8_t* data, int32_t size, const ZipMemberCheck& check)
        : archive_(RefPtr<File>::share(archive)), check_(check) {
        RamFile::open(data, size);
    }

    int32_t read(void* buffer, int32_t count) override {
        // The position is taken before the read moves it, since the check needs to know where the
        // bytes start. When the check fails the buffer has already been written, so a caller must
        // discard it on -1.
        const int32_t at = tell();
        const int32_t got = RamFile::read(buffer, count);
        return got >= 0 && !check_.passed(at, buffer, got) ? -1 : got;
    }

private:
    RefPtr<File> archive_;
    ZipMemberCheck check_;
};

// A member stored in an archive that is not in memory: exactly its own bytes
// of the archive, at a position of its own.
class ZipStoredMember : public File {
public:
    ZipStoredMember(File* archive, int32_t start, int32_t size)
        : archive_(RefPtr<File>::share(archive)), start_(start), size_(size) {}

    String className() const override { return String("ZipStoredMember"); }

    int32_t seek(int32_t position) override {
        // A position equal to the size is allowed and means the end: the next read returns 0.
        if (position < 0 || position > size_) return -1;
        position_ = position;
        return position_;
    }
    int32_t read(void* buffer, int32_t count) override {
        if (count <= 0) return 0;
        // Stops at the member's end, so archive bytes behind it are not handed out: size 100,
        // position 90 and count 32 give n = 10.
        int32_t n = std::min(count, size_ - position_);
        if (n <= 0) return 0;
        // The archive's position is shared by everything that reads the archive, so each read
        // seeks again from this member's own position.
        if (archive_->seek(start_ + position_) != start_ + position_) return -1;
        int32_t got = archive_->read(buffer, n);
        if (got < 0) return -1;
        position_ += got;
        return got;
    }
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return size_; }
    int32_t tell() override { return position_; }

private:
    RefPtr<File> archive_;
    int32_t start_;
    int32_t size_;
    int32_t position_ = 0;
};

// The buffered reader of a stored member, checked as its caller reads (the
// buffer reads ahead, so a check beneath it would see whole members).
class ZipCheckedMember : public File {
public:
    ZipCheckedMember(File* inner, const ZipMemberCheck& check) : inner_(RefPtr<File>::share(inner)), check_(check) {}

    String className() const override { return inner_->className(); }

    int32_t seek(int32_t position) override { return inner_->seek(position); }
    int32_t read(void* buffer, int32_t count) override {
        const int32_t at = inner_->tell();
        const int32_t got = inner_->read(buffer, count);
        return got >= 0 && !check_.passed(at, buffer, got) ? -1 : got;
    }
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return inner_->size(); }
    int32_t tell() override { return inner_->tell(); }

private:
    RefPtr<File> inner_;
    ZipMemberCheck check_;
};

}  // namespace

ZipFileDevice::~ZipFileDevice() {
    // An entry is in one list at a time, because buildIndex clears pending_ after copying its
    // pointers; otherwise it would be deleted twice here.
    for (ZipEntry* e : index_) delete e;
    for (ZipEntry* e : pending_) delete e;
    for (File* a : archives_) a->release();
}

String ZipFileDevice::memberName(const String& name) {
    String out = name;
    uint32_t n = out.length();
    if (n == 0) return out;
    char* p = out.writableData();
    // Works byte by byte on ASCII letters only, so the length does not change: "Maps\Town.TXT"
    // becomes "maps/town.txt".
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] == '\\')
            p[i] = '/';
        else if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = char(p[i] - 'A' + 'a');
    }
    return out;
}

int32_t ZipFileDevice::findEndRecord(File* archive) {
    int32_t size = archive->seekEnd(0);
    if (size < 0) return -1;
    int32_t covered = std::min(size, int32_t(65535));
    uint8_t buffer[1028];
    // The search goes backwards in steps of 1024 bytes but reads up to 1028: first the last 1028
    // bytes, then those from 2052 to 1024 before the end. The 4 bytes shared by neighbouring
    // windows catch a signature that straddles them.
    int32_t back = 4;
    while (back < covered) {
        back = std::min(back + 1024, covered);
        int32_t length = std::min(int32_t(sizeof buffer), back);
        if (!readAt(archive, size - back, buffer, length)) return -1;
        // Scanning down from the top of the window makes the result the last signature in the
        // searched range.
        for (int32_t i = length - 4; i >= 0; --i) {
            if (le32(buffer + i) != endSignature) continue;
            int32_t at = size - back + i;
            if (at == 0) break;
            return at;
        }
    }
    return -1;
}

bool ZipFileDevice::addArchive(File* archive, const String& name) {
    lastError_ = String();
    if (!archive) {
        lastError_ = "no archive";
        return false;
    }
    int32_t archiveSize = archive->seekEnd(0);
    int32_t at = archiveSize < 0 ? -1 : findEndRecord(archive);
    uint8_t end[endRecordSize];
    // The search accepts a signature in the very last 4 bytes, so room for the full 22-byte record
    // is tested separately.
    if (at < 0 || int64_t(at) + endRecordSize > archiveSize || !readAt(archive, at, end, endRecordSize)) {
        lastError_ = "no end of central directory record";
        return false;
    }
    uint16_t thisDisk = le16(end + 4), directoryDisk = le16(end + 6);
    uint16_t entries = le16(end + 8), total = le16(end + 10);
    uint32_t directorySize = le32(end + 12), directoryOffset = le32(end + 16);
    if (total != entries || thisDisk != 0 || directoryDisk != 0) {
        lastError_ = "spans several disks";
        return false;
    }
    // The directory ends where the end record starts; anything in front of
    // the zip data moves every offset by the same amount.
    if (int64_t(at) < int64_t(directoryOffset) + directorySize ||
        int64_t(entries) * centralHeaderSize > int64_t(directorySize)) {
        lastError_ = "inconsistent central directory";
        return false;
    }
    // With the end record at 1300, a directory of 200 bytes and a stated offset of 1000, the
    // prefix is 100 and the directory starts at 1100. The check above keeps the prefix from being
    // negative.
    int64_t prefix = int64_t(at) - directorySize - directoryOffset;
    int64_t directoryStart = int64_t(directoryOffset) + prefix;

    // The check above also keeps directorySize no greater than the end record's position, so this
    // buffer stays smaller than the archive and the size fits int32_t.
    std::vector<uint8_t> directory(directorySize);
    if (directorySize > 0 && !readAt(archive, directoryStart, directory.data(), int32_t(directorySize))) {
        lastError_ = "unreadable central directory";
        return false;
    }
    std::vector<ZipEntry*> read;
    read.reserve(entries);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* h = directory.data() + offset;
        // The size test comes first so that le32 does not read past the directory. With a name of
        // 8 bytes and no extra field or comment, the next header starts 46 + 8 = 54 bytes further
        // on.
        bool ok = uint64_t(offset) + centralHeaderSize <= directorySize && le32(h) == centralSignature;
        uint64_t next = 0;
        if (ok) {
            next = uint64_t(offset) + centralHeaderSize + le16(h + 28) + le16(h + 30) + le16(h + 32);
            ok = next <= directorySize;
        }
        if (!ok) {
            // One bad header rejects the whole archive. Nothing has reached pending_ or archives_
            // yet, so only these local entries need freeing.
            for (ZipEntry* e : read) delete e;
            lastError_ = "bad central directory header";
            return false;
        }
        auto* e = new ZipEntry;
        e->versionMadeBy = le16(h + 4);
        e->versionNeeded = le16(h + 6);
        e->flags = le16(h + 8);
        e->method = le16(h + 10);
        e->time = le16(h + 12);
        e->date = le16(h + 14);
        e->crc32 = le32(h + 16);
        e->compressedSize = le32(h + 20);
        e->uncompressedSize = le32(h + 24);
        e->nameLength = le16(h + 28);
        e->extraLength = le16(h + 30);
        e->commentLength = le16(h + 32);
        e->diskStart = le16(h + 34);
        e->internalAttributes = le16(h + 36);
        e->externalAttributes = le32(h + 38);
        e->localHeaderOffset = int64_t(le32(h + 42)) + prefix;
        // This must be the same form that find() gives its key, and the hash is taken from it; a
        // raw name here would make lookups miss.
        e->name = memberName(String(reinterpret_cast<const char*>(h + centralHeaderSize), e->nameLength));
        e->hash = uint32_t(e->name.hash());
        e->directoryOffset = int32_t(directoryStart + offset);
        e->dataOffset = 0;
        e->archive = archive;
        e->archiveName = name;
        read.push_back(e);
        offset = uint32_t(next);
    }

    std::copy(end, end + 20, endRecord_);
    commentLength_ = le16(end + 20);
    endRecordOffset_ = uint32_t(at);
    // The reference is taken after the last failure return, so a rejected archive is left as it
    // came. The bare archive pointers in the entries rely on it.
    archive->addRef();
    archives_.push_back(archive);
    pending_.insert(pending_.end(), read.begin(), read.end());
    return true;
}

// Entries indexed earlier stay ahead of new ones with the same hash, so the
// archive added first wins a name.
void ZipFileDevice::buildIndex() {
    index_.insert(index_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    std::stable_sort(index_.begin(), index_.end(), [](const ZipEntry* a, const ZipEntry* b) { return a->hash < b->hash; });
    // The sort can move entries that were indexed before, so positions are written anew for the
    // whole index.
    for (size_t i = 0; i < index_.size(); ++i) index_[i]->position = int32_t(i);
}

ZipEntry* ZipFileDevice::find(const String& name) {
    String key = memberName(name);
    uint32_t h = uint32_t(key.hash());
    // Lands on the first entry with this hash. Different names can share a hash, so the loop
    // compares names until the hash changes.
    auto it = std::lower_bound(index_.begin(), index_.end(), h, [](const ZipEntry* e, uint32_t v) { return e->hash < v; });
    for (; it != index_.end() && (*it)->hash == h; ++it)
        if ((*it)->name.length() == key.length() && (*it)->name.compare(key) == 0) return *it;
    return nullptr;
}

File* ZipFileDevice::open(const String& name, uint32_t flags) {
    if (!(flags & FILE_READ) || (flags & (FILE_WRITE | FILE_APPEND))) return nullptr;
    ZipEntry* e = find(name);
    return e ? openEntry(*e) : nullptr;
}

// Checks the local header against the directory and the member against the
// archive's size; warns once and marks the entry when it cannot open.
bool ZipFileDevice::checkLocalHeader(ZipEntry& e) {
    // The branches depend on their order: the first one bounds-checks and fills h, which the later
    // ones read.
    const char* problem = nullptr;
    int32_t archiveSize = e.archive->size();
    uint8_t h[localHeaderSize];
    int64_t data = 0;
    if (archiveSize < 0 || e.localHeaderOffset < 0 || e.localHeaderOffset + localHeaderSize > archiveSize ||
        !readAt(e.archive, e.localHeaderOffset, h, localHeaderSize)) {
        problem = "lies outside its archive";
    } else if (le32(h) != localSignature) {
        problem = "has a bad local header";
    } else if (le16(h + 8) != e.method) {
        problem = "has a bad local header";
    } else if (e.method != 0 && e.method != 8) {
        MV_WARNING("Zip member %s uses unsupported method %u", e.name.c_str(), unsigned(e.method));
        e.dataOffset = -1;
        return false;
    } else if (!(le16(h + 6) & 0x8) &&
               (le32(h + 14) != e.crc32 || le32(h + 18) != e.compressedSize || le32(h + 22) != e.uncompressedSize)) {
        // Compared only when flag bit 3 is clear. With it set, the zip format puts the CRC and
        // sizes in a descriptor behind the data, so the local fields need not match the directory.
        problem = "has a bad local header";
    } else if (le16(h + 26) != e.nameLength) {
        problem = "has a bad local header";
    } else if ((e.flags | le16(h + 6)) & 0x1) {
        problem = "is encrypted";
    } else {
        // Uses the local header's own extra length, which may differ from the directory's. A
        // header at 100 with a name of 8 and an extra field of 4 bytes puts the data at 100 + 30 +
        // 8 + 4 = 142.
        data = e.localHeaderOffset + localHeaderSize + le16(h + 26) + le16(h + 28);
        uint32_t stored = e.method == 0 ? e.uncompressedSize : e.compressedSize;
        if (e.method == 0 && e.compressedSize != e.uncompressedSize) {
            problem = "has a bad local header";
        } else if (data + stored > archiveSize) {
            problem = "lies outside its archive";
        } else if (e.uncompressedSize > uint32_t(INT32_MAX) ||
                   (e.method == 8 && e.uncompressedSize > maxInflatedSize(e.compressedSize))) {
            // The declared size is only a claim: readers size buffers by it.
            MV_WARNING("Zip member %s declares %u bytes, more than its %u bytes of data can hold", e.name.c_str(),
                       unsigned(e.uncompressedSize), unsigned(e.compressedSize));
            e.dataOffset = -1;
            return false;
        }
    }
    if (problem) {
        MV_WARNING("Zip member %s %s", e.name.c_str(), problem);
        e.dataOffset = -1;
        return false;
    }
    // The cast fits because the data was found to lie inside the archive. The value is at least
    // 30, the local header's size, so it cannot be mistaken for the unchecked 0.
    e.dataOffset = int32_t(data);
    return true;
}

File* ZipFileDevice::openEntry(ZipEntry& e) {
    // The check runs on the first open only. A failure leaves -1, so later opens return null on
    // the next line without warning again.
    if (e.dataOffset == 0 && !checkLocalHeader(e)) return nullptr;
    if (e.dataOffset < 0) return nullptr;
    // The unzip readers below are not passed the data offset, so the archive must already stand at
    // the member's first byte when they open.
    if (e.archive->seek(e.dataOffset) != e.dataOffset) return nullptr;
    int32_t size = int32_t(e.uncompressedSize);
    const ZipMemberCheck check(e.crc32, e.uncompressedSize, e.archiveName, e.name);
    // An archive that is a RamFile, such as a Win32MmapFile, gives direct access to its bytes, so
    // a stored member needs neither buffer nor copy.
    if (auto* ram = dynamic_cast<RamFile*>(e.archive)) {
        if (e.method == 0) return new ZipRamMember(ram, ram->data() + e.dataOffset, size, check);
        auto* f = new UnzipFileRam;
        if (f->open(ram, e.uncompressedSize, e.compressedSize, check)) return f;
        f->release();
        return nullptr;
    }
    if (e.method == 0) {
        auto* member = new ZipStoredMember(e.archive, e.dataOffset, size);
        auto* f = new BufferedFile;
        bool ok = f->open(member, 4096, 0);
        member->release();
        File* checked = ok ? new ZipCheckedMember(f, check) : nullptr;
        // Drops the creation reference on both paths; on success the checked member holds its own.
        f->release();
        return checked;
    }
    auto* f = new UnzipFile;
    if (f->open(e.archive, e.uncompressedSize, 65536, e.compressedSize, check)) return f;
    f->release();
    return nullptr;
}
