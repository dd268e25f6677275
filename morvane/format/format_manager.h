#pragma once
// Image files: one ImageFormatDevice per file format, and the global
// ImageFormatManager that picks the device by the first bytes of the data
// (never by the file name) and keeps the picture cache through which the game
// gets nearly every picture by name, as an ImageZAR.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/core/proxy.h"
#include "morvane/core/refcount.h"
#include "morvane/string/string.h"

class BIStream;
class Image;
class ImageZAR;

class ImageFormatDevice : public Object {
public:
    String className() const override { return String("ImageFormatDevice"); }

    // True if this device reads data starting with these bytes; at least
    // headerSize() of them are given.
    virtual bool matches(const uint8_t* header) const = 0;
    virtual uint32_t headerSize() const = 0;
    // A new image (one reference for the caller), or null.
    virtual Image* read(BIStream& in) = 0;
    // Empties the list, reads once and appends what was read; the number of
    // images now in the list.
    virtual uint32_t readList(BIStream& in, std::vector<Image*>& out);
    virtual String extension() const = 0;
};

// The cached picture of one name: loaded from the name as given, then with
// ".zar", then with ".png" appended.
class ImageFormatManager;

class ZARProxy : public Proxy {
public:
    // The manager reads the file; it outlives its proxies.
    ZARProxy(ImageFormatManager* manager, const String& name, bool exactAlpha)
        : manager_(manager), name_(name), exactAlpha_(exactAlpha ? 1 : 0) {}
    ~ZARProxy() override = default;

    const String& name() const { return name_; }
    bool exactAlpha() const { return exactAlpha_ != 0; }

protected:
    Object* load() override;

private:
    ImageFormatManager* manager_;
    String name_;
    uint8_t exactAlpha_;
};

class ImageFormatManager : public ObjectManager {
public:
    // Bytes of pictures the cache keeps loaded (by their memoryUsage).
    static constexpr uint32_t cacheBudget = 4194304;

    // The name-to-picture cache. Entries are made on first request and live
    // as long as the cache; their pictures come and go with the budget. Names
    // that differ only in letter case are two entries.
    class ProxyMapCache : public ProxyCache {
    public:
        ProxyMapCache(ImageFormatManager* manager, uint32_t budget) : ProxyCache(budget), manager_(manager) {}
        ~ProxyMapCache() override;

        // The proxy of a name, made with the flag on first request.
        ZARProxy* find(const String& name, bool exactAlpha);
        size_t entries() const { return map_.size(); }
        void clear();

    private:
        // Byte order of the names, whatever no-case scope a caller has open,
        // so that the map's order never changes under it.
        struct NameOrder {
            bool operator()(const String& a, const String& b) const;
        };

        ImageFormatManager* manager_;
        std::map<String, ZARProxy*, NameOrder> map_;
    };

    ImageFormatManager();
    ~ImageFormatManager() override;

    String className() const override { return String("ImageFormatManager"); }
    // Registers the six devices; the file manager must exist first.
    bool create() override;
    // Devices and cache live until the manager itself goes.
    void destroy() override {}

    // The list holds one reference to each device; null is ignored.
    virtual void addDevice(ImageFormatDevice* device);
    // Drops every entry of the device.
    virtual void removeDevice(ImageFormatDevice* device);
    // Fills the list in registration order; no references are taken.
    virtual void getDevices(std::vector<ImageFormatDevice*>& out) const;

    // The first device (in registration order) that reads the stream's data;
    // the stream is left where it was. Null with a warning when no byte can
    // be read or no device matches.
    ImageFormatDevice* findDevice(BIStream& in);
    Image* readImage(BIStream& in);
    uint32_t readImages(BIStream& in, std::vector<Image*>& out);
    // Uncached reads of a named file, in whatever kind its device makes.
    Image* loadImage(const String& name);
    uint32_t loadImages(const String& name, std::vector<Image*>& out);

    // The cached road: an ImageZAR with one reference for the caller, or
    // null. The exactAlpha flag of the first request of a name holds for
    // every later one.
    ImageZAR* getImage(const String& name, bool exactAlpha = false);
    // readImage, converted to ZAR unless it already is one.
    ImageZAR* readAsZAR(BIStream& in, bool exactAlpha);

    uint32_t largestHeader() const { return largestHeader_; }
    ProxyMapCache& cache() { return cache_; }

private:
    ImageFormatDevice* device(size_t i) const { return static_cast<ImageFormatDevice*>(objects_[i]); }

    uint32_t largestHeader_ = 0;
    ProxyMapCache cache_;
};

extern ImageFormatManager imageFormatManager;
