// The state engine of the single-state sensors and the alarm reactions, called as the poll calls
// it: pictures, events, alarm and sound, the state image, and what each reaction leaves in the
// tables, the video-link targets and the process seam.
#include "polltestbed.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
namespace picture = kavox::poll::picture;

namespace {

struct Engine : PollTestbed {
    void SetUp() override {
        PollTestbed::SetUp();
        node = addDevice(5, 0, ObjectType::KavoMirta);
        dev(5).AlarmMsgOn[0] = true;
        start();
    }
    // The engine's pass for the sensor after its state became state.
    void pass(int state) {
        dev(5).State[0] = state;
        poll->ProcessDeviceStateCleared(1, 4, kLine);
    }
    int node = 0;
};

kavox::tables::SCfgObj child(int type, int num1, int num2 = 0, int num3 = 0) {
    kavox::tables::SCfgObj o;
    o.Type = type;
    o.Num1 = num1;
    o.Num2 = num2;
    o.Num3 = num3;
    return o;
}

}  // namespace

TEST_F(Engine, TransitionsOfASingleStateSensor) {
    struct Case {
        const char* what;
        bool controlled;
        bool dkAuto;
        int state;
        int picture;
        std::vector<int> events;
        bool alarm;
        int sound;
        int image;
    };
    const Case cases[] = {
        {"alarm", true, false, 20, picture::kAlarm, {20}, true, kavox::poll::kSoundAlarm, 20},
        {"link lost", true, false, 10, picture::kNoLink, {10}, true, kavox::poll::kSoundFault, 10},
        {"alarm out of control", false, false, 20, picture::kAlarmOff, {}, false, 0, 136},
        {"periodic test passed", true, true, 3, picture::kNorm, {}, false, 0, 3},
        {"operator's test passed", true, false, 3, picture::kNorm, {3}, false, 0, 3},
        {"sync change", true, false, 25, picture::kOther, {25}, true, kavox::poll::kSoundAlarm, 25},
        {"sync lost out of control", false, false, 16, picture::kOther, {}, false, 0, 136},
        {"panel work", true, false, 30, picture::kFault, {30}, false, 0, 30},
        {"off", true, false, 100, picture::kSwitchedOff, {100}, false, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass(1);
        events.events.clear();
        alarmFlag = false;
        poll->SoundLevel = 0;
        image->ResetFlag = 1;
        dev(5).Controlled[0] = c.controlled;
        dev(5).DkAuto = c.dkAuto;
        pass(c.state);
        EXPECT_EQ(console.pictures[node], c.picture);
        EXPECT_EQ(tree.nodes[static_cast<std::size_t>(node)].picture, c.picture);
        EXPECT_EQ(events.codes(), c.events);
        EXPECT_EQ(alarmFlag, c.alarm);
        EXPECT_EQ(poll->SoundLevel, c.sound);
        EXPECT_EQ(image->ResetFlag, c.alarm ? 0 : 1);
        EXPECT_EQ(image->LineStates[kLine][4][0], c.image);
        EXPECT_FALSE(dev(5).DkAuto);
        if (!events.events.empty()) {
            const auto& e = events.events.back();
            EXPECT_TRUE(e.pushed);
            EXPECT_EQ(e.args.popup, c.alarm);  // AlarmMsgOn: only alarms and faults open the pop-up
            EXPECT_EQ(e.args.devType, ObjectType::KavoMirta);
            EXPECT_EQ(e.args.num1, 5);
            EXPECT_EQ(e.args.num3, 1);
        }
        // The same state again: nothing but the image write.
        events.events.clear();
        image->LineStates[kLine][4][0] = 0;
        pass(c.state);
        EXPECT_TRUE(events.events.empty());
        EXPECT_EQ(image->LineStates[kLine][4][0], c.image);
        dev(5).Controlled[0] = true;
    }
}

TEST_F(Engine, CameraViewerStartedOncePerCameraUntilTheAlarmReset) {
    settings.DevLinePath = "/opt/viewer/client";
    auto cam = child(ObjectType::DevLineCamera, 4, 100, 50);
    cam.X = 80;  // left of Num2: the window is 640 wide
    cam.Y = 600;
    cam.OutType = 2;
    addChild(node, cam);
    pass(1);
    pass(20);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, "/opt/viewer/client");
    EXPECT_EQ(launcher.starts[0].args, (std::vector<std::string>{"--simple", "-c", "3", "--window-pos", "100", "50",
                                                                 "740", "600", "--cam-stream", "1", "-m"}));
    pass(1);
    pass(21);
    EXPECT_EQ(launcher.starts.size(), 1u);  // its viewer is open
    poll->EndViewers();
    EXPECT_EQ(launcher.ends, std::vector<pid_t>{launcher.starts[0].pid});
    pass(1);
    pass(20);
    EXPECT_EQ(launcher.starts.size(), 2u);
}

TEST_F(Engine, ReactionsOverTheChildrenOfAnAlarmedNode) {
    // Lomar monitor 2 with cameras 3, 5, 7; camera 9 is not one of its own.
    auto& mon = tables.LomarSys->Monitor[1];
    for (int c : {3, 5, 7})
        mon.Camera[static_cast<std::size_t>(c - 1)] = true;
    mon.Tour[3] = 31;
    for (int c : {3, 9, 5, 7})
        addChild(node, child(ObjectType::LomarCamera, 2, c));
    // A Pemo-IP output 2 of line 1 that is off, with a 10 s switch-off code.
    auto& block = dev(101);
    block.PrevState[9] = EventCode::Off;
    block.AutoOff[9] = 2;
    addChild(node, child(ObjectType::PemoOutput, 0, 2, 1));
    // ADAM relays: module 7 relay 3 off (delay code 1, 5 s), relay 4 already on.
    settings.AdamPortNum = 2;
    auto& adam = tables.Adam4068Sys->Module[6];
    adam.AutoOff[3] = 1;
    adam.State[4] = EventCode::On;
    adam.OffTime[4] = 123.0;
    addChild(node, child(ObjectType::AdamRelay, 7, 3));
    addChild(node, child(ObjectType::AdamRelay, 7, 4));
    addChild(node, child(ObjectType::VoskelCamera, 121));
    addChild(node, child(ObjectType::LomarQueueCamera, 2, 14));
    auto mtv = child(ObjectType::LomarMtvCamera, 1, 2, 3);
    mtv.IconPath[0] = "Склад";
    addChild(node, mtv);
    // A grandchild is not a child: never reacted to.
    const int group = addChild(node, child(ObjectType::Group, 0));
    addChild(group, child(ObjectType::VoskelCamera, 1));
    // Out of the tables: nothing, and nothing reached outside them.
    addChild(node, child(ObjectType::AdamRelay, 300, 9));
    addChild(node, child(ObjectType::PemoOutput, 0, 7, 1));
    addChild(node, child(ObjectType::LomarCamera, 9, 1));

    const double now = clock.now();
    pass(1);
    pass(20);

    EXPECT_EQ(mon.Tour[0], 3);
    EXPECT_EQ(mon.Tour[1], 5);
    EXPECT_EQ(mon.Tour[2], 7);
    EXPECT_EQ(mon.Tour[3], 31);  // entries after the alarm cameras stay
    EXPECT_TRUE(mon.TourActive);
    EXPECT_EQ(mon.TourPos, 0);
    EXPECT_EQ(block.SwitchRequest[9], EventCode::On);
    EXPECT_EQ(block.Command, kavox::poll::command::kPultEnd);
    EXPECT_EQ(block.CommandRepeat, 3);
    EXPECT_NEAR((block.StateTime[9] - now) * 86400.0, 10.0, 0.01);
    EXPECT_EQ(adam.Command[3], EventCode::On);
    EXPECT_NEAR((adam.OffTime[3] - now) * 86400.0, 5.0, 0.01);
    EXPECT_EQ(adam.Command[4], 0);
    EXPECT_EQ(adam.OffTime[4], 123.0);
    EXPECT_EQ(tables.VoskelSys->OutputOn(121), 1);
    EXPECT_EQ(tables.VoskelSys->OutputOn(1), 0);
    EXPECT_EQ(lomarQueue[4], 14);
    ASSERT_EQ(mtvCameras.size(), 1u);
    EXPECT_EQ(mtvCameras[0].name, "Склад");
    EXPECT_EQ(mtvCameras[0].num3, 3);

    // A fault also runs them; a norm does not.
    lomarQueue.fill(-1);
    pass(1);
    EXPECT_EQ(lomarQueue[4], -1);
    pass(12);
    EXPECT_EQ(lomarQueue[4], 14);
}

TEST_F(Engine, UdpAlarmReactionsSwitchUdpOutputsOnAndShareTheCameraAndRelayReactions) {
    // UDP line 4 (Num3 5): a Pemo-IP block with output 1 off and output 2 already on.
    auto& rec = tables.Kavo2Sys->Line[4];
    auto& block = rec.Dev[100];
    block.Present = true;
    block.Outputs.resize(8);
    block.Outputs[0].Values[3][0] = 0;
    block.Outputs[1].Values[3][0] = 1;
    addChild(node, child(ObjectType::PemoOutput, 255, 1, 5));
    addChild(node, child(ObjectType::PemoOutput, 255, 2, 5));
    addChild(node, child(ObjectType::PemoOutput, 255, 9, 5));    // no such output
    addChild(node, child(ObjectType::PemoOutput, 255, 1, 300));  // no such line
    settings.DevLinePath = "/opt/viewer/client";
    addChild(node, child(ObjectType::DevLineCamera, 5, 10, 10));
    settings.AdamPortNum = 2;
    addChild(node, child(ObjectType::AdamRelay, 7, 3));
    addChild(node, child(ObjectType::VoskelCamera, 121));         // served by the serial alarms only
    addChild(node, child(ObjectType::LomarQueueCamera, 2, 14));  // likewise

    poll->RunUdpAlarmReactions(node);

    EXPECT_EQ(block.Outputs[0].Wanted, 2);
    EXPECT_EQ(block.Outputs[1].Wanted, 0);
    EXPECT_EQ(block.Command, 4);
    EXPECT_EQ(block.CommandRepeat, 0);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].args[2], "4");
    EXPECT_EQ(tables.Adam4068Sys->Module[6].Command[3], EventCode::On);
    EXPECT_EQ(tables.VoskelSys->OutputOn(121), 0);
    EXPECT_EQ(lomarQueue[4], -1);
    poll->RunUdpAlarmReactions(node);
    EXPECT_EQ(launcher.starts.size(), 1u);  // that camera's viewer is open
}

TEST_F(Engine, LomarQueuesDropTheirOldestCameraWhenFull) {
    for (int c = 1; c <= 5; ++c)
        addChild(node, child(ObjectType::LomarQueueCamera, 1, c));
    for (int c = 1; c <= 4; ++c)
        addChild(node, child(ObjectType::LomarQueueCamera2, 10 + c));
    pass(1);
    pass(20);
    EXPECT_EQ(lomarQueue, (kavox::journal::MonitorQueue{12, 13, 14, 5, -1, -1, -1, -1}));
}

TEST_F(Engine, NoReactionsWithoutAdamPort) {
    settings.AdamPortNum = 0;
    addChild(node, child(ObjectType::AdamRelay, 7, 3));
    pass(1);
    pass(20);
    EXPECT_EQ(tables.Adam4068Sys->Module[6].Command[3], 0);
}

// One child at a time as a block line's engine hands them over: the same action per type as a
// Kavo line's alarm, but no Pemo-IP output and no camera viewer, the matrix cameras and TV outputs
// only while their ports are in use, and the display boards only from a block line.
TEST_F(Engine, ChildReactionsOfABlockLineAlarmAndOfAKavoLineAlarm) {
    using kavox::poll::ReactionRun;
    using kavox::poll::ReactionSource;
    settings.DevLinePath = "/opt/viewer/client";
    settings.AdamPortNum = 2;
    auto& mon = tables.LomarSys->Monitor[1];
    for (int c : {3, 5})
        mon.Camera[static_cast<std::size_t>(c - 1)] = true;
    auto& block = dev(101);
    block.PrevState[9] = EventCode::Off;
    auto& boards = tables.TabloSys->Board;
    const std::vector<kavox::tables::SCfgObj> children{
        child(ObjectType::PemoOutput, 0, 2, 1),   child(ObjectType::DevLineCamera, 5, 10, 10),
        child(ObjectType::LomarCamera, 2, 9),     // not a camera of monitor 2
        child(ObjectType::LomarCamera, 2, 5),     child(ObjectType::LomarCamera, 2, 3),
        child(ObjectType::VoskelCamera, 121),     child(ObjectType::LomarQueueCamera, 2, 14),
        child(ObjectType::AdamRelay, 7, 3),       child(ObjectType::DisplayBoard, 1, 17),
        child(ObjectType::DisplayBoard, 2, 17),   // already waiting on a board
        child(ObjectType::DisplayBoard, 3, 42),
    };
    struct Case {
        const char* what;
        ReactionSource source;
        bool auxPorts;  // matrix, TV-output and board ports in use
        bool pemo, viewer, tour, voskel;
        std::array<int, 4> boards;
        int tourPos;  // after a run that met a camera of another monitor first
    };
    const Case cases[] = {
        {"Kavo line", ReactionSource::KavoLine, true, true, true, true, true, {0, 0, 0, 0}, 0},
        {"block line", ReactionSource::BlockLine, true, false, false, true, true, {17, 42, 0, 0}, 0},
        {"block line, no aux ports", ReactionSource::BlockLine, false, false, false, false, false, {0, 0, 0, 0}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.LomarPortNum = settings.VoskelPortNum = settings.TabloPortNum = c.auxPorts ? 3 : 0;
        block.Command = 0;
        block.SwitchRequest[9] = 0;
        poll->EndViewers();
        launcher.starts.clear();
        mon.ClearTour();
        mon.TourPos = mon.TourWait = 7;
        *tables.VoskelSys = kavox::tables::TVoskelSys{};
        boards.fill({});
        boards[1].Sent = 99;  // shown earlier, free again
        lomarQueue.fill(-1);
        tables.Adam4068Sys->Module[6].Command[3] = 0;

        ReactionRun run;
        run.now = clock.now();
        run.source = c.source;
        for (const auto& o : children)
            poll->RunChildReaction(o, run);

        EXPECT_EQ(block.Command == kavox::poll::command::kPultEnd, c.pemo);
        EXPECT_EQ(block.SwitchRequest[9] == EventCode::On, c.pemo);
        EXPECT_EQ(launcher.starts.size(), c.viewer ? 1u : 0u);
        // The run's own count: the monitor's cameras fill its tour from the start, in order.
        EXPECT_EQ(mon.Tour[0], c.tour ? 5 : 0);
        EXPECT_EQ(mon.Tour[1], c.tour ? 3 : 0);
        EXPECT_EQ(mon.TourActive, c.tour);
        EXPECT_EQ(mon.TourPos, c.tour ? 0 : c.tourPos);
        EXPECT_EQ(tables.VoskelSys->OutputOn(121), c.voskel ? 1 : 0);
        for (std::size_t b = 0; b < boards.size(); ++b)
            EXPECT_EQ(boards[b].Number, c.boards[b]) << "board " << b + 1;
        // The queues and the relays act for every engine.
        EXPECT_EQ(lomarQueue[4], 14);
        EXPECT_EQ(tables.Adam4068Sys->Module[6].Command[3], EventCode::On);
    }

    // A block line's alarm restarts a monitor's tour also for a camera of another monitor; a Kavo
    // line's alarm leaves the tour alone then.
    for (auto source : {ReactionSource::KavoLine, ReactionSource::BlockLine}) {
        settings.LomarPortNum = 3;
        mon.ClearTour();
        mon.TourPos = mon.TourWait = 7;
        ReactionRun run;
        run.source = source;
        poll->RunChildReaction(child(ObjectType::LomarCamera, 2, 9), run);
        const bool block = source == ReactionSource::BlockLine;
        EXPECT_EQ(mon.TourPos, block ? 0 : 7);
        EXPECT_EQ(mon.TourWait, block ? 0 : 7);
        EXPECT_FALSE(mon.TourActive);
        EXPECT_EQ(mon.Tour[0], 0);
    }
}
