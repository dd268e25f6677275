#pragma once
// The render-state block of the DirectDraw 7 display: what the Direct3D
// device can do, its default state, which of sixteen fixed combinations of
// texture-stage and blending settings it accepts, and switching between
// them while skipping a switch to the one already set. Also the display's
// projection-matrix builder and a few matrix helpers.
#include <cstdint>

#include "platform/d3d7.h"
#include "platform/ddraw.h"

class DD7Direct3D;
class Matrix3;

class RenderState {
public:
    static constexpr int32_t stateCount = 16;
    // The states by number.
    enum : int32_t {
        none = 0,
        tex = 1,
        texA = 2,
        texGA = 3,
        texAdd = 4,
        gtex = 5,
        gtexA = 6,
        gtexGA = 7,
        gtexAdd = 8,
        gtexAddAlpha = 9,
        shade = 10,
        shadeAdd = 11,
        shadeFAlpha = 12,
        shadeVAlpha = 13,
        dualAlpha1 = 14,
        dualAlpha2 = 15,
        dualAlpha3 = 16,
    };

    // Fills every capability flag from the driver's and the device's
    // capabilities; the two seen-flags become 0.
    void setCaps(const platform::DDCAPS& driverCaps, const platform::D3DDEVICEDESC7& deviceDesc);
    // current = 0 and the device's default state.
    void initRenderState(platform::Direct3DDevice* device);
    // current = 0 and the shorter reset.
    void resetRenderState(platform::Direct3DDevice* device);
    // Tries every state on the device (within a scene of the display) and
    // records which it validates; leaves the device reset.
    void findAllowedStates(DD7Direct3D& display, platform::Direct3DDevice* device);
    // True when the state may not be used (nothing changes); false when it
    // is set or already current. State 0 forgets the current state.
    bool select(platform::Direct3DDevice* device, int32_t state);
    bool isAllowed(int32_t state) const { return state >= 1 && state <= stateCount && allowed[state] != 0; }
    // The device calls of one state.
    static void apply(platform::Direct3DDevice* device, int32_t state);

    int32_t current = 0;
    uint8_t depthBufferCaps = 0;
    uint8_t no2DDuring3D = 0;
    uint8_t paletteAlpha = 0;
    uint8_t palette256 = 0;
    uint8_t palettised8Seen = 0;
    uint8_t luminanceAlpha8Seen = 0;
    int32_t minTextureWidth = 0, maxTextureWidth = 0, minTextureHeight = 0, maxTextureHeight = 0;
    int32_t maxAspectRatio = 0;
    int32_t maxBlendStages = 0;
    int32_t maxSimultaneousTextures = 0;
    uint8_t multiTexture = 0;
    uint8_t zBufferlessHSR = 0;
    uint8_t fogTable = 0;
    uint8_t fogVertex = 0;
    uint8_t powerOfTwoOnly = 0;
    uint8_t squareOnly = 0;
    uint8_t cullNone = 0, cullCW = 0, cullCCW = 0;
    uint8_t srcBlendSrcAlpha = 0;
    uint8_t destBlendInvSrcAlpha = 0;
    uint8_t shadeAlpha = 0;
    uint8_t shadeAlphaGouraudBlend = 0;
    uint8_t shadeColorGouraudRGB = 0;
    uint8_t shadeColorGouraudMono = 0;
    uint8_t magPoint = 0, magLinear = 0, minPoint = 0, minLinear = 0;
    uint8_t alphaTestGreater = 0;
    // allowed[k] for state k (index 0 unused).
    uint8_t allowed[stateCount + 1] = {};
};

// Sixteen floats, row by row (row r, column c at 4r + c); translation in
// the last row; row vectors multiply from the left.
class Matrix4 {
public:
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int column) { return m[4 * row + column]; }
    float at(int row, int column) const { return m[4 * row + column]; }

    // The projection of a screen of that size between the two depths.
    static Matrix4 perspective(float width, float height, float nearZ, float farZ);
    // Inverts an affine matrix in place (0); -1 leaves any other unchanged.
    int32_t inverseAffine();
    // Divides by [3][3] (0); -1 when it is already 1 within 0.00001.
    int32_t divideByW();
    // Rotation of `angle` radians about axis 0 (x), 1 (y) or 2 (z); any
    // other axis leaves the matrix unchanged.
    void rotation(float angle, int32_t axis);
    void fromQuaternion(float x, float y, float z, float w);
    // Ry * Rx * Rz.
    void fromEulerYXZ(float x, float y, float z);
    platform::D3DMATRIX toD3D() const;
};

// The same helpers on the engine's rotation-and-translation matrix.
void matrix3Rotation(Matrix3& m, float angle, int32_t axis);
// The rotation part becomes its inverse; the translation is negated.
void matrix3Inverse(Matrix3& m);
