// The PLC view of a real sensor document.
#include <gtest/gtest.h>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/doc_plc_view.h"

TEST(DocPlcView, AnswersFromTheDocumentAndItsRecipeCopy) {
    CVarnixMVXApp app;
    CVarnixMVXDoc d;
    plant::DocPlcViews views(app);
    // No document is attached to link 1 yet, so it resolves to null just as the numbers 0 and 33
    // do.
    EXPECT_EQ(views.Resolve(1), nullptr);
    EXPECT_EQ(views.Resolve(0), nullptr);
    EXPECT_EQ(views.Resolve(33), nullptr);
    app.Link[1].Doc = &d;
    plant::PlcDocView* v = views.Resolve(1);
    ASSERT_TRUE(v);
    EXPECT_EQ(views.Resolve(1), v);   // one view per document

    d.MeasurementMode = 2;
    d.RemoteModeFlag = 1;
    // Recipe arrays count from 0 and the view's channels from 1, so index 2 is read back below as
    // channel 3, while channels 2 and 21 report off.
    d.AppliedRecipe.channelOn[2] = 1;
    d.AppliedRecipe.channelMass[2] = 28;
    // The two units differ so that the result shows which field was read: mode 2 yields the trend
    // unit 0, mode 1 the other unit 1.
    d.AppliedRecipe.yAxisUnit = 1;
    d.AppliedRecipe.trendYAxisUnit = 0;
    d.AppliedRecipe.ratio2On = 1;
    EXPECT_EQ(v->MeasurementMode(), 2);
    EXPECT_TRUE(v->RemoteOperation());
    EXPECT_FALSE(v->StartedRemotely());
    EXPECT_TRUE(v->ChannelEnabled(3));
    EXPECT_FALSE(v->ChannelEnabled(2));
    EXPECT_FALSE(v->ChannelEnabled(21));
    EXPECT_EQ(v->ChannelMass(3), 28);
    EXPECT_EQ(v->RecipeUnit(), 0);   // Trend: the Trend unit
    d.MeasurementMode = 1;
    EXPECT_EQ(v->RecipeUnit(), 1);
    EXPECT_TRUE(v->MassRangeScan());
    EXPECT_FALSE(v->RatioEnabled(1));
    EXPECT_TRUE(v->RatioEnabled(2));
    v->SetLotId("LOT");
    v->SetGlassId("  15");
    v->SetStepNumber(4);
    v->SetDegasRequest();
    EXPECT_EQ(d.LotId, "LOT");
    EXPECT_EQ(d.GlassId, "  15");
    EXPECT_EQ(d.StepNumber, 4);
    // The plant's degas word asks; the applied recipe alone says Degas.
    EXPECT_EQ(d.DegasRequestFlag, 1);
    EXPECT_EQ(d.DegasRunningFlag, 0);
    v->SetDegasStopRequest();
    EXPECT_EQ(d.DegasStopRequestFlag, 1);
    // The document is destroyed before the app, being declared after it, so the link must drop its
    // pointer first.
    app.Link[1].Doc = nullptr;
}
