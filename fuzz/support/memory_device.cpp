/*
 * Keeps a map from names to either the caller's bytes or a StringFile made by a write, and picks
 * the kind of file an open returns from that. MountedFiles swaps the file manager's devices for
 * this one and puts them back when it ends.
 */
#include "fuzz/support/memory_device.h"

#include "fuzz/support/fuzz_driver.h"

#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

MemoryFileDevice::~MemoryFileDevice() {
    for (auto& [name, e] : files_)
        if (e.written) e.written->release();
}

void MemoryFileDevice::add(const String& name, const uint8_t* data, size_t size, int32_t declared) {
    Entry& e = files_[name];
    if (e.written) e.written->release();
    e = Entry{data, size, declared, nullptr};
}

// A write flag wins over a read flag and creates missing names; append starts empty too.
File* MemoryFileDevice::open(const String& name, uint32_t flags) {
    if (flags & (FILE_WRITE | FILE_APPEND)) {
        Entry& e = files_[name];
        if (e.written) e.written->release();
        e.written = new StringFile;
        // One reference stays with the entry, the other goes to the caller.
        e.written->addRef();
        ++opened_;
        return e.written;
    }
    auto it = files_.find(name);
    if (it == files_.end() || !(flags & FILE_READ)) return nullptr;
    ++opened_;
    if (it->second.written) return new StringFile(it->second.written->str());
    if (it->second.declared >= 0) return new DeclaredSizeFile(it->second.data, it->second.size, it->second.declared);
    auto* f = new RamFile;
    f->open(it->second.data, int32_t(it->second.size));
    return f;
}

bool MemoryFileDevice::exists(const String& name) { return files_.count(name) != 0; }

bool MemoryFileDevice::stat(const String& name, FileStat& out) {
    if (!exists(name)) return false;
    // Only existence is reported; the details stay at their defaults.
    out = FileStat();
    return true;
}

MountedFiles::MountedFiles(MemoryFileDevice* device) : device_(device) {
    fileManager.getDevices(saved_);
    // References are taken before any removal, so the devices outlive their time outside the
    // manager.
    for (FileDevice* d : saved_) d->addRef();
    for (FileDevice* d : saved_) fileManager.removeDevice(d);
    fileManager.addDevice(device_);
}

MountedFiles::~MountedFiles() {
    fileManager.removeDevice(device_);
    for (FileDevice* d : saved_) {
        fileManager.addDevice(d);
        d->release();
    }
}
