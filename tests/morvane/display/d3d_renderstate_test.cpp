// The render-state block: capabilities read from the driver and the device,
// which of the sixteen states a device validates, the calls each state
// makes, switching without repeating a switch, and the matrix helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/morvane/display/d3d_test_util.h"
#include "morvane/core/geometry.h"
#include "morvane/display/directx7/dd7_renderstate.h"

using namespace platform;
using d3dtest::TestHost;

namespace {

// Checks how the render-state block turns capabilities into flags, which states it then permits,
// and what it sends to the device when a state is chosen. A TestHost is built from a device
// description and passes it to setCaps; findAllowedStates fills the allowed table; select consults
// that table and the remembered current state before touching the device, while apply goes
// straight to the device. The validator is set by a free function and not per host, so it must be
// in place before findAllowedStates and be removed afterwards. Results are read from the recorded
// calls and from stateNow.
class RenderStates : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a validator that captured that test's
    // locals by reference is gone before the next test starts.
    void TearDown() override { setDirect3DValidator(nullptr); }
};

// Slot 0 is left out because 0 means that no state is current; the real states run from 1 to
// stateCount inclusive. The result is ascending, so it can be compared with a literal list.
std::vector<int32_t> allowedList(const RenderState& rs) {
    std::vector<int32_t> out;
    for (int32_t k = 1; k <= RenderState::stateCount; ++k)
        if (rs.allowed[k]) out.push_back(k);
    return out;
}

// The state and stage calls recorded since the last clear, as text.
std::vector<std::string> stateCalls(Direct3DDevice* d) {
    std::vector<std::string> out;
    // Calls of other kinds are passed over and the recorded order is kept. The fields depend on
    // the kind: a render state has its value in b, while a stage state has the stage in a, the
    // setting in b and the value in c.
    for (const D3DCall& c : d->calls()) {
        if (c.kind == D3DCallKind::RenderState)
            out.push_back("rs " + std::to_string(c.a) + "=" + std::to_string(c.b));
        else if (c.kind == D3DCallKind::StageState)
            out.push_back("tss" + std::to_string(c.a) + " " + std::to_string(c.b) + "=" + std::to_string(c.c));
    }
    return out;
}
// Gives an expected call in the same text that stateCalls produces, so whole lists compare as
// strings and a mismatch prints readably.
std::string rs(D3DRENDERSTATETYPE s, uint32_t v) { return "rs " + std::to_string(s) + "=" + std::to_string(v); }
std::string tss(uint32_t stage, D3DTEXTURESTAGESTATETYPE t, uint32_t v) {
    return "tss" + std::to_string(stage) + " " + std::to_string(t) + "=" + std::to_string(v);
}

TEST_F(RenderStates, CapabilitiesComeFromDriverAndDevice) {
    DDCAPS caps;
    D3DDEVICEDESC7 desc;
    RenderState rs;
    // Both flags are raised first, so the zero found below shows that setCaps cleared them and not
    // that they merely started at zero.
    rs.palettised8Seen = rs.luminanceAlpha8Seen = 1;
    rs.setCaps(caps, desc);
    EXPECT_EQ(rs.depthBufferCaps + rs.paletteAlpha + rs.powerOfTwoOnly + rs.multiTexture + rs.alphaTestGreater, 0);
    EXPECT_EQ(rs.palettised8Seen + rs.luminanceAlpha8Seen, 0) << "the seen-flags start over";

    caps.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
    caps.dwCaps2 = DDCAPS2_NO2DDURING3DSCENE;
    caps.dwPalCaps = DDPCAPS_ALLOW256;
    desc.dwMaxTextureWidth = 1024;
    desc.dwMinTextureHeight = 8;
    desc.wMaxSimultaneousTextures = 2;
    desc.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_SQUAREONLY |
                                    D3DPTEXTURECAPS_ALPHAPALETTE;
    desc.dpcTriCaps.dwRasterCaps = D3DPRASTERCAPS_ZBUFFERLESSHSR;
    desc.dpcTriCaps.dwAlphaCmpCaps = D3DPCMPCAPS_GREATER;
    desc.dpcTriCaps.dwShadeCaps = D3DPSHADECAPS_ALPHAFLATSTIPPLED;
    // The destination blend caps stay empty, so srcBlendSrcAlpha must become 1 while
    // destBlendInvSrcAlpha stays 0. Likewise the flat stippled shade bit sets shadeAlpha without
    // setting shadeAlphaGouraudBlend.
    desc.dpcTriCaps.dwSrcBlendCaps = D3DPBLENDCAPS_SRCALPHA;
    rs.setCaps(caps, desc);
    EXPECT_EQ(rs.depthBufferCaps, 1);
    EXPECT_EQ(rs.no2DDuring3D, 1);
    EXPECT_EQ(rs.palette256, 1);
    EXPECT_EQ(rs.paletteAlpha, 1) << "alpha palettes from the device's texture caps";
    EXPECT_EQ(rs.maxTextureWidth, 1024);
    EXPECT_EQ(rs.minTextureHeight, 8);
    EXPECT_EQ(rs.multiTexture, 1);
    EXPECT_EQ(rs.powerOfTwoOnly, 1) << "conditional non-powers of two count as powers of two";
    EXPECT_EQ(rs.squareOnly, 1);
    EXPECT_EQ(rs.zBufferlessHSR, 1);
    EXPECT_EQ(rs.alphaTestGreater, 1);
    EXPECT_EQ(rs.shadeAlpha, 1);
    EXPECT_EQ(rs.shadeAlphaGouraudBlend, 0);
    EXPECT_EQ(rs.srcBlendSrcAlpha, 1);
    EXPECT_EQ(rs.destBlendInvSrcAlpha, 0);
}

TEST_F(RenderStates, AllowedStatesAreThoseTheDeviceValidates) {
    // The caps function edits the description before the device exists, and refused goes to the
    // validator. With an empty refused list the validator agrees to everything, so whatever is
    // missing from allowed follows from the capabilities alone.
    struct Case {
        const char* what;
        std::function<void(Direct3DDeviceConfig&)> caps;
        std::vector<int32_t> refused;
        std::vector<int32_t> allowed;
    };
    const std::vector<int32_t> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Without ONE as destination factor, states 4, 8, 9, 11 and 14 to 16 drop out, since they all
    // add to the target. With a single blend stage just 14 to 16 go, because they also use stage
    // 1.
    const Case cases[] = {
        {"everything", [](Direct3DDeviceConfig&) {}, {}, all},
        {"no two-stage states", [](Direct3DDeviceConfig&) {}, {14, 15, 16}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"no additive destination",
         [](Direct3DDeviceConfig& c) { c.desc.dpcTriCaps.dwDestBlendCaps = D3DPBLENDCAPS_ALL & ~D3DPBLENDCAPS_ONE; },
         {},
         {1, 2, 3, 5, 6, 7, 10, 12, 13}},
        {"one blend stage", [](Direct3DDeviceConfig& c) { c.desc.wMaxTextureBlendStages = 1; }, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"no modulation",
         [](Direct3DDeviceConfig& c) { c.desc.dwTextureOpCaps = D3DTEXOPCAPS_ALL & ~D3DTEXOPCAPS_MODULATE; },
         {},
         {1, 2, 4, 10, 11, 13}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one case's edits to the capabilities cannot leak into the
        // next.
        Direct3DDeviceConfig config = hardwareDevice3D(testDeviceGuid(), "Test HAL");
        c.caps(config);
        TestHost host(16, 16, false, config);
        setDirect3DValidator(d3dtest::refuseStates(c.refused));
        host.findAllowedStates();
        EXPECT_EQ(allowedList(host.d3d.renderState), c.allowed) << c.what;
        // The device is left reset and outside a scene.
        EXPECT_EQ(host.d3d.renderState.current, 0) << c.what;
        EXPECT_EQ(host.dev()->boundTexture(0), nullptr) << c.what;
        EXPECT_EQ(host.dev()->stageStateValue(1, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE)) << c.what;
        // The host's constructor ends the scene its device opened, so a scene still open here
        // would be one that findAllowedStates began and did not close.
        EXPECT_FALSE(host.dev()->inScene()) << c.what;
        setDirect3DValidator(nullptr);
    }
}

TEST_F(RenderStates, TheBlankTextureIsBoundToBothStagesWhenTheDeviceMultiTextures) {
    for (uint16_t textures : {uint16_t(1), uint16_t(2)}) {
        Direct3DDeviceConfig config = hardwareDevice3D(testDeviceGuid(), "Test HAL");
        config.desc.wMaxSimultaneousTextures = textures;
        TestHost host(16, 16, false, config);
        std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
        DD7Texture* blank = host.d3d.createTexture(white.data(), 64, 64, 64, 23);
        ASSERT_NE(blank, nullptr);
        // The host keeps the surface, not the texture record, so it takes a reference of its own
        // before the record is released. The host's destructor gives that reference back.
        host.blank = blank->surface;
        host.blank->addRef();
        blank->release();
        // Two-stage states read a texture in each stage.
        int bothBound = 0;
        // Accepting everything makes the search go through all sixteen states, and the count of 16
        // means one validation per state with both stages filled. With one simultaneous texture
        // stage 1 stays empty, so the count is 0.
        setDirect3DValidator([&](const Direct3DDrawing& d) {
            if (d.boundTexture(0) && d.boundTexture(1)) ++bothBound;
            return DD_OK;
        });
        host.findAllowedStates();
        EXPECT_EQ(bothBound, textures == 2 ? 16 : 0);
        setDirect3DValidator(nullptr);
    }
}

TEST_F(RenderStates, SelectSkipsTheCurrentStateAndKeepsItWhenRefused) {
    TestHost host;
    setDirect3DValidator(d3dtest::refuseStates({7}));
    host.findAllowedStates();
    RenderState& rs = host.d3d.renderState;
    Direct3DDevice* d = host.dev();
    // Drops what findAllowedStates recorded, so the sizes below count the calls made by select
    // alone.
    d->clearCalls();
    // The return value reads as a refusal: false means the state is now current, true means it was
    // turned down.
    EXPECT_FALSE(rs.select(d, 6));
    const size_t first = d->calls().size();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(d3dtest::stateNow(*d), 6);
    EXPECT_FALSE(rs.select(d, 6));
    EXPECT_EQ(d->calls().size(), first) << "the current state makes no calls";

    EXPECT_TRUE(rs.select(d, 7)) << "a refused state is refused";
    // The refusal comes before the first device call, and current stays 6. Were current changed to
    // 7 here, a later select of 6 and the device's real settings would no longer agree.
    EXPECT_EQ(d->calls().size(), first);
    EXPECT_EQ(rs.current, 6);
    EXPECT_EQ(d3dtest::stateNow(*d), 6);
    // Numbers outside 0 to 16 are refused like a state the device did not validate.
    EXPECT_TRUE(rs.select(d, 17));
    EXPECT_TRUE(rs.select(d, -1));

    EXPECT_FALSE(rs.select(d, 0));
    EXPECT_EQ(rs.current, 0);
    EXPECT_EQ(d->calls().size(), first) << "forgetting the state touches no device";
    // With current at 0 nothing can be skipped, so the full set of calls for state 6 is made
    // again. This is the way to force a reset after something else has changed the device.
    EXPECT_FALSE(rs.select(d, 6));
    EXPECT_EQ(d->calls().size(), 2 * first) << "after state 0 the same state is set again";
}

TEST_F(RenderStates, EachStateMakesItsCallsInOrder) {
    TestHost host;
    Direct3DDevice* d = host.dev();
    const uint32_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT;
    struct Case {
        int32_t state;
        std::vector<std::string> calls;
    };
    // The lists are compared in order, so moving a call inside apply fails here even if the final
    // settings are the same. States 1, 10 and 12 use one stage and end the chain by disabling
    // stage 1; state 15 uses stage 1 as well and therefore disables stage 2.
    const Case cases[] = {
        {1,
         {tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), tss(0, D3DTSS_COLORARG1, T), rs(D3DRENDERSTATE_ALPHABLENDENABLE, 0),
          rs(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), rs(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO),
          tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), tss(0, D3DTSS_COLORARG1, T), tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
        {10,
         {tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), tss(0, D3DTSS_COLORARG1, D), rs(D3DRENDERSTATE_ALPHABLENDENABLE, 0),
          tss(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE), tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
        {12,
         {rs(D3DRENDERSTATE_TEXTUREFACTOR, 0x80FFFFFFu), tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
          tss(0, D3DTSS_COLORARG1, D3DTA_TFACTOR), tss(0, D3DTSS_COLORARG2, D), rs(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
          rs(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), rs(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA),
          tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), tss(0, D3DTSS_ALPHAARG1, T), tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
        {15,
         {tss(0, D3DTSS_COLORARG1, T), tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), tss(0, D3DTSS_ALPHAARG1, T),
          tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), tss(1, D3DTSS_COLORARG1, T), tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
          tss(1, D3DTSS_COLORARG2, D), tss(1, D3DTSS_ALPHAARG1, T), tss(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
          tss(1, D3DTSS_ALPHAARG2, C), tss(2, D3DTSS_COLOROP, D3DTOP_DISABLE), tss(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
          rs(D3DRENDERSTATE_ALPHABLENDENABLE, 1), rs(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE),
          rs(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE)}},
    };
    for (const Case& c : cases) {
        d->clearCalls();
        // Called without an object: it looks at neither the allowed table nor current, so no
        // findAllowedStates is needed first.
        RenderState::apply(d, c.state);
        EXPECT_EQ(stateCalls(d), c.calls) << "state " << c.state;
    }
    // Every other state leaves the device in a setting no other state has.
    for (int32_t k = 1; k <= 16; ++k) {
        RenderState::apply(d, k);
        EXPECT_EQ(d3dtest::stateNow(*d), k);
    }
}

TEST_F(RenderStates, AlphaTestingNeedsTheGreaterComparison) {
    for (bool greater : {false, true}) {
        Direct3DDeviceConfig config = hardwareDevice3D(testDeviceGuid(), "Test HAL");
        config.desc.dpcTriCaps.dwAlphaCmpCaps = greater ? D3DPCMPCAPS_ALL : D3DPCMPCAPS_ALL & ~D3DPCMPCAPS_GREATER;
        TestHost host(16, 16, false, config);
        // A made-up current state shows that initRenderState forgets it. Otherwise a select of 5
        // after the reset would be skipped although the device no longer has those settings.
        host.d3d.renderState.current = 5;
        host.d3d.renderState.initRenderState(host.dev());
        EXPECT_EQ(host.d3d.renderState.current, 0);
        EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ALPHATESTENABLE), greater ? 1u : 0u);
        EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ALPHAFUNC),
                  uint32_t(greater ? D3DCMP_GREATER : D3DCMP_ALWAYS));
        EXPECT_EQ(host.dev()->stageStateValue(0, D3DTSS_MAGFILTER), uint32_t(D3DTFG_LINEAR));
        EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_AMBIENT), 0xFF202020u);
    }
}

TEST(Matrix4Helpers, PerspectiveAndInverses) {
    // The arguments are width, height, near and far. The scales are 2 * 256 / 800 = 0.64 and 2 *
    // 256 / 600 = 0.8533; the depth terms are 12000 / 11744 = 1.02179 and -256 times that,
    // -261.58. The 1 at (2, 3) copies the view depth into w.
    Matrix4 p = Matrix4::perspective(800, 600, 256, 12000);
    EXPECT_FLOAT_EQ(p.at(0, 0), 0.64f);
    EXPECT_NEAR(p.at(1, 1), 0.8533f, 1e-4);
    EXPECT_NEAR(p.at(2, 2), 1.02179f, 1e-5);
    EXPECT_EQ(p.at(2, 3), 1.0f);
    EXPECT_NEAR(p.at(3, 2), -261.58f, 0.01);
    EXPECT_EQ(p.at(3, 3), 0.0f);

    Matrix4 m;
    // A nonzero value in the last column means the matrix is not affine. The inverse is then
    // refused with -1, and the matrix must be left bit for bit as it was.
    m.at(0, 3) = 0.5f;
    const Matrix4 before = m;
    EXPECT_EQ(m.inverseAffine(), -1);
    EXPECT_EQ(std::memcmp(m.m, before.m, sizeof m.m), 0);

    // A rotation with a translation, inverted, takes a moved point back.
    Matrix4 r;
    r.fromEulerYXZ(0.3f, -1.1f, 0.7f);
    r.at(3, 0) = 5;
    r.at(3, 1) = -2;
    r.at(3, 2) = 9;
    Matrix4 inv = r;
    ASSERT_EQ(inv.inverseAffine(), 0);
    // Points are row vectors multiplied from the left, with the translation in row 3; the last
    // component of 1 is what brings the translation in.
    const float v[4] = {1.5f, -3, 2, 1};
    float moved[4] = {}, back[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) moved[c] += v[k] * r.at(k, c);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) back[c] += moved[k] * inv.at(k, c);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back[c], v[c], 1e-4);

    Matrix4 w;
    w.at(3, 3) = 2;
    w.at(1, 2) = 4;
    // The whole matrix is divided by its (3, 3) element, so 4 / 2 gives 2 and the corner becomes
    // 1. A second call finds the corner already 1 and returns -1.
    EXPECT_EQ(w.divideByW(), 0);
    EXPECT_EQ(w.at(1, 2), 2.0f);
    EXPECT_EQ(w.at(3, 3), 1.0f);
    EXPECT_EQ(w.divideByW(), -1);

    Matrix4 z;
    z.rotation(float(M_PI / 2), 2);
    EXPECT_NEAR(z.at(0, 1), 1.0f, 1e-6);
    EXPECT_NEAR(z.at(1, 0), -1.0f, 1e-6);
    const Matrix4 keep = z;
    z.rotation(1.0f, 3);
    EXPECT_EQ(std::memcmp(z.m, keep.m, sizeof z.m), 0) << "an unknown axis changes nothing";

    // Ry * Rx * Rz agrees with the three rotations multiplied.
    Matrix4 rx, ry, rz, e;
    rx.rotation(0.3f, 0);
    ry.rotation(-1.1f, 1);
    rz.rotation(0.7f, 2);
    // The angles are passed in the order x, y, z although the rotations are multiplied in the
    // order y, x, z.
    e.fromEulerYXZ(0.3f, -1.1f, 0.7f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row i of Ry * Rx is built first and then multiplied by column j of Rz. Swapping the
            // factors would give a different matrix, as rotations about different axes do not
            // commute.
            float yx[3] = {}, expected = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) yx[k] += ry.at(i, l) * rx.at(l, k);
            for (int k = 0; k < 3; ++k) expected += yx[k] * rz.at(k, j);
            EXPECT_NEAR(e.at(i, j), expected, 1e-5);
        }

    // The identity quaternion, and the Matrix3 forms.
    Matrix4 q;
    q.fromQuaternion(0, 0, 0, 1);
    // Compared as bytes, so a negative zero in place of a plain zero would fail too.
    EXPECT_EQ(std::memcmp(q.m, Matrix4().m, sizeof q.m), 0);
    Matrix3 m3(Vec3(1, 2, 3));
    matrix3Rotation(m3, float(M_PI / 2), 0);
    EXPECT_EQ(m3.translation.x, 0.0f);
    // The nine elements lie row by row, so index 5 is row 1, column 2. Inverting a rotation
    // transposes it, which is why the 1 is expected at index 7, row 2, column 1, afterwards.
    EXPECT_NEAR(m3.m[5], 1.0f, 1e-6);
    m3.translation = Vec3(1, 2, 3);
    matrix3Inverse(m3);
    EXPECT_NEAR(m3.m[7], 1.0f, 1e-6);
    EXPECT_EQ(m3.translation.z, -3.0f);
}

}  // namespace
