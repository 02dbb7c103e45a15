// The split data files reach the PLC link and the program's settings
// through the plant's split services.
#include "document/varnix_doc.h"
#include "plant/plc_split_services.h"
#include "tests/plant/plc_fixture.h"

namespace {

class PlcSplit : public PlcFixture {};

TEST_F(PlcSplit, KindsFollowTheAddressFileAndTheResultFolderSettings) {
    // LotId_Flag and SubNo_Flag count from 0: entry 2 takes the lot files from sensor 3 and entry
    // 3 the substrate files from sensor 4. The other sensor of each pair keeps its files.
    map.LotId_Flag[2] = 0;
    map.SubNo_Flag[3] = 0;
    applyMap();
    // The services are built from the application alone and find the link through this global
    // pointer. It is cleared at the end because the fixture destroys the link after the test.
    SetThePlcLink(link.get());
    plant::PlcSplitServices sv(*app);
    EXPECT_FALSE(sv.lotFilesOn(3));
    EXPECT_TRUE(sv.lotFilesOn(4));
    EXPECT_FALSE(sv.substrateFilesOn(4));
    EXPECT_TRUE(sv.substrateFilesOn(3));
    app->MakeResultFolder_AtRemote_Lot_f = 0;
    app->MakeResultFolder_AtRemote_Hour_f = 0;
    EXPECT_FALSE(sv.lotFilesOn(4));
    EXPECT_FALSE(sv.hourFilesOn(4));
    app->Auto_CSV_Save_Flag = 1;
    std::snprintf(app->Auto_CSV_Save_Path, sizeof app->Auto_CSV_Save_Path, "%s", "C:\\csv");
    EXPECT_TRUE(sv.autoCsvSaveFlag());
    EXPECT_EQ(sv.autoCsvSavePath(), "C:\\csv");
    SetThePlcLink(nullptr);
}

TEST_F(PlcSplit, DiskFullIsStatusBitEightAndIdentifiersComeFromTheLink) {
    addr(1).SubstrateAddress = 20;
    map.LotIDAddress[1] = 300;
    map.STLotId_Max = 3;
    applyMap();
    FakeDoc& d = doc(1);
    d.remote = true;
    publish(1);
    open();
    SetThePlcLink(link.get());
    plant::PlcSplitServices sv(*app);
    sv.setDiskFullBit(1, true);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().bit, 8);
    EXPECT_TRUE(events.back().on);
    fakeplc::setWord(20, 15);
    // This document only names the sensor. The text read arrives in d, which the link's document
    // hook returns for sensor 1.
    CVarnixMVXDoc document;
    document.SensorNumber = 1;
    sv.readLotAndGlassId(document);
    EXPECT_EQ(d.glass, "  15");
    SetThePlcLink(nullptr);
}

}  // namespace
