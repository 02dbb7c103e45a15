// The main frame rebuilds the shared pens and brushes from the colour settings.
#include <gtest/gtest.h>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "tests/support/test_env.h"
#include "view/drawing_objects.h"

namespace {

// Changes a few colour settings, calls RecreateColorObjects and reads the result through
// view::Drawing(), which needs no frame to reach the objects. The settings are changed after the
// frame is built, so the checks pass only if the explicit call picks them up.
TEST(RecreateColorObjects, PensAndBrushesFollowTheColours) {
    const std::string dir = testenv::makeTempDir("colors");
    CVarnixMVXApp app;
    app.SetProgramFolder(dir);
    plat::RegistryProfile profile(dir + "profile.ini");
    app.Profile = &profile;
    CMainFrame frame(app);
    app.TrendChannelColor[2] = 0x00C08040;
    app.TrendChannelBold[2] = 1;
    app.Analog2Color = 0x000000FF;
    app.GridColor = 0x00808080;
    app.BarColor = 0x00FF0000;
    app.CursorColor = 0x000000FF;
    frame.RecreateColorObjects();
    const view::DrawingObjects& d = view::Drawing();
    // Trend pens sit one place above the setting they follow, so colour 2 comes back in pen 3,
    // while the brushes and threshold pens keep index 2. Bold gives width 3 against 0 for the
    // neighbour.
    EXPECT_EQ(d.TrendPens[3], (plat::ui::Pen{plat::ui::PS_SOLID, 3, 0x00C08040}));
    EXPECT_EQ(d.TrendPens[4].width, 0);
    EXPECT_EQ(d.TrendPens[23].color, 0x000000FFu);
    EXPECT_EQ(d.TrendBrushes[2].color, 0x00C08040u);
    EXPECT_EQ(d.TrendThresholdPens[2], (plat::ui::Pen{plat::ui::PS_SOLID, 2, CVarnixMVXApp::DimColor(0x00C08040)}));
    EXPECT_EQ(d.GridPen, (plat::ui::Pen{plat::ui::PS_DOT, 0, 0x00808080}));
    EXPECT_EQ(d.BarPen.color, CVarnixMVXApp::DimColor(0x00FF0000));
    EXPECT_EQ(d.BarBrush.color, 0x00FF0000u);
    EXPECT_EQ(d.CursorBrush.color, 0x000000FFu);
}

}  // namespace
