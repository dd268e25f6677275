/*
 * Chooses a format device by looking at the first bytes of a stream and lets it read the picture,
 * and serves named pictures from a cache. create registers the devices, and until then no data can
 * be recognised. Direct loads go from loadImage to readImage and findDevice. Cached requests go
 * from getImage to a ZARProxy, whose load opens the file and comes back to the manager through
 * readAsZAR. largestHeader_ follows the device list and sets how much findDevice reads.
 */
#include "morvane/format/format_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-pcx.h"
#include "morvane/format/format-png.h"
#include "morvane/format/format-tga.h"
#include "morvane/format/format-zar.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"

ImageFormatManager imageFormatManager;

// ImageFormatDevice

uint32_t ImageFormatDevice::readList(BIStream& in, std::vector<Image*>& out) {
    out.clear();
    if (Image* image = read(in)) out.push_back(image);
    return uint32_t(out.size());
}

// ZARProxy

Object* ZARProxy::load() {
    // The name as given wins over both appended extensions; a file that opens but cannot be
    // decoded does not lead to the next try.
    File* file = fileManager.open(name_, FILE_READ);
    if (!file) file = fileManager.open(name_ + ".zar", FILE_READ);
    if (!file) file = fileManager.open(name_ + ".png", FILE_READ);
    if (!file) return nullptr;
    BIStream in(file, Stream::Attach::adopt);
    return manager_->readAsZAR(in, exactAlpha_ != 0);
}

// ImageFormatManager::ProxyMapCache

ImageFormatManager::ProxyMapCache::~ProxyMapCache() { clear(); }

// Finding a proxy opens no file; the picture is loaded through ZARProxy::load. The map owns the
// proxy, so callers must not delete it.
ZARProxy* ImageFormatManager::ProxyMapCache::find(const String& name, bool exactAlpha) {
    auto it = map_.find(name);
    if (it != map_.end()) return it->second;
    auto* proxy = new ZARProxy(manager_, name, exactAlpha);
    map_.emplace(name, proxy);
    return proxy;
}

// Pointers handed out by find are invalid afterwards.
void ImageFormatManager::ProxyMapCache::clear() {
    // A proxy unloads itself and leaves the cache as it goes.
    for (auto& entry : map_) delete entry.second;
    // The entries now point to deleted proxies, so they have to go before the next find.
    map_.clear();
}

// When one name begins the other, the shorter sorts first: "gun" and "gun2" agree over 3 bytes,
// and 3 < 4 decides.
bool ImageFormatManager::ProxyMapCache::NameOrder::operator()(const String& a, const String& b) const {
    const uint32_t n = std::min(a.length(), b.length());
    const int c = std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.length() < b.length();
}

// ImageFormatManager

ImageFormatManager::ImageFormatManager() : cache_(this, cacheBudget) {}

ImageFormatManager::~ImageFormatManager() {
    // The proxies point back to this manager, so they go while it is still whole.
    cache_.clear();
    // The ObjectManager part releases the devices.
}

bool ImageFormatManager::create() {
    if (!fileManager.isCreated()) {
        MV_FATAL("fileManager not created");
        return false;
    }
    // A second create after a destroy (which keeps the devices) registers
    // nothing twice.
    auto registered = [this](const String& name) {
        for (size_t i = 0; i < objects_.size(); ++i)
            if (device(i)->className() == name) return true;
        return false;
    };
    // The array order is the order in which findDevice tries the devices.
    ImageFormatDevice* devices[] = {new BmpFormat, new PngFormat, new JpegFormat,
                                    new TargaFormat, new PcxFormat, new ZARFormat};
    for (ImageFormatDevice* d : devices) {
        if (!registered(d->className())) addDevice(d);
        // Drops the reference from new: a registered device lives on through the list's own, and
        // one that was already registered by class name is destroyed here.
        d->release();
    }
    return true;
}

void ImageFormatManager::addDevice(ImageFormatDevice* device) {
    if (!device) return;
    addObject(device);
    largestHeader_ = std::max(largestHeader_, device->headerSize());
}

void ImageFormatManager::removeDevice(ImageFormatDevice* device) {
    if (!device) return;
    // A device may have been added more than once, so removal repeats until none is found.
    while (removeObject(device)) {
    }
    // Computed afresh, as the device removed may have had the longest header.
    largestHeader_ = 0;
    for (size_t i = 0; i < objects_.size(); ++i) largestHeader_ = std::max(largestHeader_, this->device(i)->headerSize());
}

void ImageFormatManager::getDevices(std::vector<ImageFormatDevice*>& out) const {
    out.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) out[i] = device(i);
}

ImageFormatDevice* ImageFormatManager::findDevice(BIStream& in) {
    File* file = in.buffer();
    const int32_t start = in.tell();
    std::vector<uint8_t> header(largestHeader_, 0);
    // The file is read directly, so a short header leaves no failed state on
    // the stream the device then reads.
    const int32_t got = (file && !in.fail() && largestHeader_ > 0)
                            ? std::max(0, file->readn(header.data(), int32_t(largestHeader_)))
                            : 0;
    if (got == 0) {
        MV_WARNING("Cannot read %u bytes of header during image load", unsigned(largestHeader_));
        return nullptr;
    }
    // The chosen device must see the header again, since it parses the data from its first byte.
    in.seek(start);
    for (size_t i = 0; i < objects_.size(); ++i) {
        ImageFormatDevice* d = device(i);
        // Short data rules out only the devices that need more: with 6 bytes read, PNG (8) is
        // passed over while ZAR (6) and PCX (4) are still asked.
        if (d->headerSize() <= uint32_t(got) && d->matches(header.data())) return d;
    }
    MV_WARNING("Could not match file format with any implemented device");
    return nullptr;
}

Image* ImageFormatManager::readImage(BIStream& in) {
    ImageFormatDevice* d = findDevice(in);
    return d ? d->read(in) : nullptr;
}

uint32_t ImageFormatManager::readImages(BIStream& in, std::vector<Image*>& out) {
    ImageFormatDevice* d = findDevice(in);
    return d ? d->readList(in, out) : 0;
}

Image* ImageFormatManager::loadImage(const String& name) {
    File* file = fileManager.open(name, FILE_READ);
    if (!file) return nullptr;
    BIStream in(file, Stream::Attach::adopt);
    return readImage(in);
}

uint32_t ImageFormatManager::loadImages(const String& name, std::vector<Image*>& out) {
    // Emptied here because readImages leaves the list alone when no device matches.
    out.clear();
    File* file = fileManager.open(name, FILE_READ);
    if (!file) return 0;
    BIStream in(file, Stream::Attach::adopt);
    return readImages(in, out);
}

ImageZAR* ImageFormatManager::getImage(const String& name, bool exactAlpha) {
    if (name.isEmpty()) return nullptr;
    ZARProxy* proxy = cache_.find(name, exactAlpha);
    // The cast holds because ZARProxy::load returns only what readAsZAR gives, an ImageZAR or
    // null.
    return static_cast<ImageZAR*>(proxy->get(&cache_));
}

ImageZAR* ImageFormatManager::readAsZAR(BIStream& in, bool exactAlpha) {
    Image* image = readImage(in);
    if (!image) return nullptr;
    // Already in the wanted form, so the reader's reference passes straight to the caller.
    if (image->format().isZAR()) return static_cast<ImageZAR*>(image);
    ImageZAR* zar = ImageZAR::create(image, exactAlpha);
    // The source picture is finished with, whether or not the conversion gave a result.
    image->release();
    return zar;
}
