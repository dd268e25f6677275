#pragma once
// The render manager: registers the render devices (the Direct3D 7 one and
// the software one) and makes the render a display asks for.
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/render/render.h"
#include "morvane/render/render_options.h"

// The initialisers of the render devices; each registers its device with the
// render manager and answers whether it did. Null: not built in.
struct RenderBackEnds {
    bool (*directX7)() = nullptr;
    bool (*software)() = nullptr;
};

class RenderManager : public ObjectManager {
public:
    String className() const override { return String("RenderManager"); }
    // Whitens the default corner lights and registers the devices; false
    // only when neither could be registered.
    bool create() override;
    void destroy() override {}

    virtual void addDevice(RenderDevice* device);
    virtual void removeDevice(RenderDevice* device);
    virtual void getDevices(std::vector<RenderDevice*>& devices) const;

    // The render for the display: first from the devices named as the
    // display prefers, then from any device the display accepts. Null when
    // none makes one.
    Render* createRender(Display* display, bool hardwareWanted);

    // The flags every renderer reads as it draws. The record is not owned
    // and must outlive its use; null goes back to the manager's own defaults.
    void setOptions(const RenderOptions* options) { options_ = options ? options : &defaultOptions_; }
    const RenderOptions& options() const { return *options_; }

    void setBackEnds(const RenderBackEnds& backEnds) { backEnds_ = backEnds; }
    const RenderBackEnds& backEnds() const { return backEnds_; }

private:
    RenderBackEnds backEnds_ = defaultBackEnds();
    RenderOptions defaultOptions_;
    const RenderOptions* options_ = &defaultOptions_;
    static RenderBackEnds defaultBackEnds();
};

extern RenderManager renderManager;
