#pragma once
// A file device in front of another whose written files fail at their
// close: every byte goes through to the inner file and every flush
// succeeds, but finishing the file answers -1, as a disk that loses a write
// reports it only then. Reads, renames, removes and folders pass through.
// FirstDevice puts it (or any device) in front of the file manager's list
// for a scope, so that saves reach it.
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"

class FailingCloseDevice : public FileDevice {
public:
    explicit FailingCloseDevice(FileDevice* inner) : inner_(inner) { inner_->addRef(); }
    ~FailingCloseDevice() override { inner_->release(); }

    File* open(const String& name, uint32_t flags) override {
        File* f = inner_->open(name, flags);
        if (!f || !(flags & FILE_WRITE)) return f;
        ++writtenFiles;
        return new Failing(f);
    }
    bool remove(const String& name) override { return inner_->remove(name); }
    bool rename(const String& from, const String& to) override { return inner_->rename(from, to); }
    bool stat(const String& name, FileStat& out) override { return inner_->stat(name, out); }
    bool makeDirectory(const String& name) override { return inner_->makeDirectory(name); }
    bool exists(const String& name) override { return inner_->exists(name); }

    int32_t writtenFiles = 0;

private:
    class Failing : public File {
    public:
        explicit Failing(File* inner) : inner_(inner) {}
        ~Failing() override { inner_->release(); }
        int32_t seek(int32_t position) override { return inner_->seek(position); }
        int32_t read(void* buffer, int32_t count) override { return inner_->read(buffer, count); }
        int32_t write(const void* buffer, int32_t count) override { return inner_->write(buffer, count); }
        int32_t size() override { return inner_->size(); }
        int32_t tell() override { return inner_->tell(); }
        int32_t flush() override { return inner_->flush(); }
        int32_t finish() override {
            inner_->finish();
            return -1;
        }

    private:
        File* inner_;
    };

    FileDevice* inner_;
};

class FirstDevice {
public:
    // Takes one reference to the device.
    explicit FirstDevice(FileDevice* device) : device_(device) {
        std::vector<FileDevice*> others;
        fileManager.getDevices(others);
        for (FileDevice* d : others) d->addRef();
        for (FileDevice* d : others) fileManager.removeDevice(d);
        fileManager.addDevice(device_);
        for (FileDevice* d : others) {
            fileManager.addDevice(d);
            d->release();
        }
    }
    ~FirstDevice() {
        fileManager.removeDevice(device_);
        device_->release();
    }
    FirstDevice(const FirstDevice&) = delete;
    FirstDevice& operator=(const FirstDevice&) = delete;

    // The first device of the file manager's list now.
    static FileDevice* front() {
        std::vector<FileDevice*> devices;
        fileManager.getDevices(devices);
        return devices.empty() ? nullptr : devices.front();
    }

private:
    FileDevice* device_;
};
