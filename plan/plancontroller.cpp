/*
 * Keeps the icons of a plan window in step with memory shared with a partner process. Loading
 * creates the icons and fills the model; after that a periodic tick either carries out the
 * partner's edit commands or turns changed device states into pictures and blinking. Icons are
 * tied to model elements only by name, so the names built for rendering must equal those given at
 * loading. A resize only records ratios, which the next tick applies before anything else touches
 * the icons. Mouse events move icons directly and report to the partner through the Plan area.
 */
#include "plan/plancontroller.h"

#include "common/areas/planareas.h"
#include "plan/planmailbox.h"
#include "plan/planrender.h"

#include <cmath>
#include <utility>

namespace kavox::plan {

using namespace kavox::areas;

PlanController::PlanController(PlanBoard& board, std::string configPath)
    : board_(board), configPath_(std::move(configPath)) {}

// Keeps the pointers without taking ownership, so the areas must outlive their use here. Until all
// three are set, tick() returns at once.
void PlanController::attach(const TOprosImage* image, const TOutObj* cfg, TOutObj* plan) {
    image_ = image;
    cfg_ = cfg;
    plan_ = plan;
}

// With no image or no running server nothing is loaded and the result is false. The plan picture
// is optional: the objects are loaded even when its path is empty or names no file.
bool PlanController::startUp() {
    if (!image_ || !serverRunning(*image_)) return false;
    const std::string path = planPath(*image_);
    if (!path.empty() && board_.fileExists(path)) {
        board_.loadPlanPicture(path);
        // editTick() compares the partner's path with this one, so a picture already loaded here
        // is not loaded again at each edit tick.
        PlanFile_ = path;
        board_.setStatusText(2, PlanFile_);
    }
    loadPlanObjects(configPath_);
    return true;
}

void PlanController::loadPlanObjects(const std::string& path) {
    loadObjects(readPlanConfig(path));
}

void PlanController::loadObjects(const PlanConfig& cfg) {
    // Must be set before the loop, because objectIconName() here and blockIconName() later both
    // depend on it.
    UlmenVersion_ = cfg.UlmenVersion;
    const auto exists = [this](const std::string& p) { return !p.empty() && board_.fileExists(p); };
    for (const PlanObject& o : cfg.objects) {
        if (o.IconVisible && !neverHasIcon(o.Type)) {
            const std::string name = objectIconName(UlmenVersion_, o.Type, o.Num1, o.Num2, o.Num3);
            // An icon that already exists keeps its place and picture, so loading the same
            // configuration again adds only the missing icons.
            if (!board_.findIcon(name)) {
                PictureRef picture;
                if (exists(o.IconPath[0])) {
                    picture.file = o.IconPath[0];
                } else {
                    // A list picture reaches the icon through the template image, which keeps it;
                    // a type without a picture of its own gets whatever the template holds.
                    const int p = firstPicture(o.Type, o.Tordal, o.ConnectBlock);
                    // The value outlives this call, and only objects that reach this branch change
                    // it, so the order of the objects matters: after one with list picture 5, an
                    // object for which firstPicture() gives kNoPicture also gets 5.
                    if (p != kNoPicture) templatePicture_ = p;
                    picture.index = templatePicture_;
                }
                board_.createIcon(name, o.X, o.Y, picture);
            }
        }
        // Objects without an icon enter the model too; the render methods pass over them when
        // findIcon() returns null.
        model_.addObject(o, exists);
    }
}

// The ratios are taken against the size at the last rescale, not the last resize, so several
// resizes between two ticks replace each other instead of multiplying: 800 to 1000 to 1200 gives
// 1.5. A previous size of 0 gives the ratio 0.0, which stands for no scaling.
void PlanController::panelResized(int width, int height) {
    RescalePending_ = true;
    ScaleX_ = PrevPanelWidth_ != 0 ? static_cast<double>(width) / PrevPanelWidth_ : 0.0;
    ScaleY_ = PrevPanelHeight_ != 0 ? static_cast<double>(height) / PrevPanelHeight_ : 0.0;
    board_.setStatusText(1, "План: " + std::to_string(width) + "x" + std::to_string(height));
}

void PlanController::rescale() {
    if (ScaleX_ != 0.0 || ScaleY_ != 0.0) {
        for (PlanIcon* icon : board_.icons()) {
            const auto [left, top] = board_.iconPos(icon);
            // The fraction is dropped and not carried to the next rescale: a left of 101 at a
            // ratio of 1.5 gives 151.5 and is stored as 151.
            board_.moveIcon(icon, static_cast<int>(std::trunc(left * ScaleX_)),
                            static_cast<int>(std::trunc(top * ScaleY_)));
        }
    }
    // Runs even when no icon was moved: the first resize has no earlier size to scale from, and
    // this records the base for the next one.
    const auto [w, h] = board_.panelSize();
    PrevPanelWidth_ = w;
    PrevPanelHeight_ = h;
    RescalePending_ = false;
}

void PlanController::tick() {
    if (closed_ || !image_ || !cfg_ || !plan_) return;
    // Mirror of the mode, the view mode's mailbox step and the closing decision.
    const PlanViewStep step = planViewTick(*image_, *cfg_, *plan_);
    // Comes before the edit commands, so an icon that a command places at 20, 20 in this tick is
    // not scaled by an older resize.
    if (RescalePending_) rescale();
    if (step.editMode) {
        editTick();
        return;
    }
    if (step.close) {
        // Set before the window is told to close, so any further tick stops at the first check.
        closed_ = true;
        board_.closeWindow();
        return;
    }
    // Read once, so both render passes of a tick act on the same value of the flag.
    const bool reset = resetFlagSet(*image_);
    renderBlockLines(reset);
    renderLineDevices(reset);
    if (step.executed) {
        // The frame marks the selected object until another one is selected: a selection (code 1)
        // moves it to its icon, or hides it when that object shows none; the codes of the
        // handshake that follow (0, 6) leave it where it is.
        if (step.command == kCmdSelectIcon) {
            PlanIcon* icon = step.selectIcon ? board_.findIcon(step.iconName) : nullptr;
            if (icon)
                frameAround(icon);
            else
                board_.hideFrame();
        }
        board_.setStatusText(0, step.statusText);
    }
    // Runs after the render passes, which set the tags it reads.
    blink();
}

void PlanController::frameAround(PlanIcon* icon) {
    board_.bringToFront(icon);
    const auto [left, top] = board_.iconPos(icon);
    board_.showFrame(left - 3, top - 3);
}

void PlanController::editTick() {
    // 1. Reload: 1 clears the plan, 2 clears and reloads it.
    const int32_t reload = loadCode(cfg_->ReloadCounter);
    // Plan's counter echoes the last code handled, so a code acts only when it changes: 2 held
    // over many ticks reloads once, while 2, 0, 2 reloads twice.
    if (reload != loadCode(plan_->ReloadCounter) && reload != 0) {
        // icons() returns its own vector, so destroying icons does not disturb the loop.
        for (PlanIcon* icon : board_.icons())
            board_.destroyIcon(icon);
        if (reload == 2) {
            // Forgetting the path makes step 2 load the plan picture again even when the partner
            // still gives the same one.
            PlanFile_.clear();
            loadPlanObjects(configPath_);
        }
    }
    storeCode(plan_->ReloadCounter, reload);

    // 2. Plan picture; a path that names no file changes nothing.
    const EditCommand cmd = readEditCommand(*cfg_);
    if (cmd.planPath != PlanFile_ && !cmd.planPath.empty() && board_.fileExists(cmd.planPath)) {
        board_.loadPlanPicture(cmd.planPath);
        PlanFile_ = cmd.planPath;
        const auto [w, h] = board_.panelSize();
        // Making the present size the base first gives ratios of 1.0 (800 / 800), so loading a
        // picture updates the status text without shifting the icons.
        PrevPanelWidth_ = w;
        PrevPanelHeight_ = h;
        panelResized(w, h);
    }
    // 3.
    board_.setStatusText(2, PlanFile_);

    // 4. Commands.
    if (!cmd.consistent) return;  // the partner is writing the texts: take them at the next tick
    // Compares the code last echoed in Plan with the partner's present one; the branches below
    // only carry out the result.
    const EditAction action = editCommandStep(loadCode(plan_->Command), cmd.command);
    switch (action) {
        case EditAction::None:
            break;
        case EditAction::Acknowledge:
            storeCode(plan_->Command, kCmdAcknowledge);
            break;
        case EditAction::RemoveChild:
            if (PlanIcon* icon = board_.findIcon(cmd.iconName)) board_.destroyIcon(icon);
            board_.hideFrame();
            break;
        case EditAction::Execute: {
            const int32_t c = cmd.command;
            PlanIcon* icon = board_.findIcon(cmd.iconName);
            // Both codes share one path: an icon that exists gets the new picture where it stands,
            // and a missing one is created at 20, 20. So a selection can also create an icon.
            if (c == kCmdSelectIcon || c == kCmdCreateIcon) {
                if (cmd.iconVisible) {
                    const PictureRef picture =
                        commandPictureOf(cmd, [this](const std::string& p) { return board_.fileExists(p); });
                    if (icon)
                        board_.setPicture(icon, picture);
                    else
                        icon = board_.createIcon(cmd.iconName, 20, 20, picture);
                    frameAround(icon);
                } else {
                    board_.hideFrame();
                }
            } else if (c == kCmdDeleteIcon) {
                if (icon) board_.destroyIcon(icon);
                board_.hideFrame();
            } else if (c == kCmdMoveIcon) {
                if (icon) {
                    board_.moveIcon(icon, 20, 20);
                    // The frame lies 3 pixels up and left of the icon's new place: 20 - 3 = 17.
                    board_.showFrame(17, 17);
                }
            }
            board_.setStatusText(0, cmd.statusText);
            // Echoed last, after the board has changed, so the partner does not see the code
            // before the work is done.
            storeCode(plan_->Command, c);
            break;
        }
    }
}

// --- View mode ---------------------------------------------------------------------------------

void PlanController::rebuildWalk() {
    // Flattens the nested arrays into lists of present elements, so that a tick need not visit the
    // empty places. The entries point into the model, so the lists hold only for the generation
    // noted at the end; both render methods compare it and rebuild before use. Indices are stored
    // from 0.
    blockWalk_.clear();
    lineWalk_.clear();
    if (TUlmenSys* u = model_.ulmen(); u && u->Present) {
        for (int ch = 0; ch < kBlockChannels; ++ch) {
            TDarvoKanal& k = u->Channels[static_cast<std::size_t>(ch)];
            if (!k.Present) continue;
            for (int bl = 0; bl < kBlocksPerChannel; ++bl) {
                TDarvoBl& b = k.Blocks[static_cast<std::size_t>(bl)];
                if (!b.Present) continue;
                auto add = [&](TDarvoSd& sd, int index, int group) {
                    if (sd.Present)
                        blockWalk_.push_back({&sd, static_cast<int16_t>(ch), static_cast<int16_t>(bl),
                                              static_cast<int16_t>(index), static_cast<int8_t>(group)});
                };
                for (int i = 0; i < kBlockInputs; ++i)
                    add(b.Inputs[static_cast<std::size_t>(i)], i, 0);
                for (int n = 0; n < kBlockOutputs; ++n) {
                    add(b.OutputsA[static_cast<std::size_t>(n)], n, 1);
                    add(b.OutputsB[static_cast<std::size_t>(n)], n, 2);
                }
            }
        }
    }
    if (TKavoSys* k = model_.kavo(); k && k->Present) {
        for (int l = 0; l < kKavoLines; ++l) {
            for (int a = 0; a < kKavoAddresses; ++a) {
                TKavo_KoncentratorDev* dev = k->device(l, a);
                if (!dev || !dev->Present) continue;
                for (int e = 0; e < kKavoElements; ++e) {
                    TDd& dd = dev->Elements[static_cast<std::size_t>(e)];
                    if (dd.Present)
                        lineWalk_.push_back(
                            {&dd, dev, static_cast<int16_t>(l), static_cast<int16_t>(a), static_cast<int16_t>(e)});
                }
            }
        }
    }
    walkGeneration_ = model_.generation();
}

// Must give the same names as objectIconName() at loading, or the element finds no icon. Indices
// become numbers from 1: input index 2 of block index 1 on channel index 0 gives iconName(3, 1, 2,
// 3) in version 1, and 33 as the first argument otherwise. In version 1 a second-group output of
// index 0 gets number 4.
std::string PlanController::blockIconName(const BlockEntry& e) const {
    const bool v1 = UlmenVersion_ == 1;
    const int ch = e.ch + 1, bl = e.bl + 1, n = e.index + 1;
    switch (e.group) {
        case 0:
            return areas::iconName(v1 ? 3 : 33, ch, bl, n);
        case 1:
            return areas::iconName(v1 ? 4 : 43, ch, bl, n);
        // Version 1 names its outputs 4..6 by their own number, as the loader names their icons.
        default:
            return v1 ? areas::iconName(4, ch, bl, n + 3) : areas::iconName(44, ch, bl, n);
    }
}

// How the element enters the name depends on the device type. For type 11, element 7 gives (11,
// 255, 8, line) and element 8 gives (12, 255, 1, line). For type 26, element 0 stands under 26 and
// element 3 gives (27, address, 300, line). Types 10 and 2 count elements from 1, the default from
// 0.
std::string PlanController::lineIconName(const LineEntry& e) const {
    const int line = e.line + 1, address = e.address + 1, el = e.element;
    switch (e.dev->Type) {
        case 11:
            return el < 8 ? areas::iconName(11, 255, el + 1, line) : areas::iconName(12, 255, el - 7, line);
        case 10:
        case 2:
            return areas::iconName(e.dev->Type, address, el + 1, line);
        case 26:
            return el == 0 ? areas::iconName(26, address, 0, line) : areas::iconName(27, address, el * 100, line);
        case 29:
            return el == 0 ? areas::iconName(29, address, 0, line) : areas::iconName(30, address, el * 100, line);
        default:
            return areas::iconName(e.dev->Type, address, el, line);
    }
}

// A slot out of range leaves the picture as it is. A file is looked for at each call, so the list
// picture steps in whenever the file is absent.
void PlanController::showSlot(PlanIcon* icon, const PictureSlots& slots, int slot) {
    if (slot < 0 || slot >= kPictureSlots) return;
    const std::string& file = slots.iconPath(slot);
    PictureRef picture;
    if (!file.empty() && board_.fileExists(file))
        picture.file = file;
    else
        picture.index = slots.ImageIndex[static_cast<std::size_t>(slot)];
    board_.setPicture(icon, picture);
}

void PlanController::renderBlockLines(bool reset) {
    if (walkGeneration_ != model_.generation()) rebuildWalk();
    for (const BlockEntry& e : blockWalk_) {
        TDarvoSd& sd = *e.sd;
        const int32_t state = e.group == 0   ? loadCode(image_->BlockInputs[e.ch][e.bl][e.index])
                              : e.group == 1 ? loadCode(image_->BlockOutputs[e.ch][e.bl][e.index])
                                             : loadCode(image_->BlockOutputs2[e.ch][e.bl][e.index]);
        if (!blockElementHandled(state, sd.LastState, reset, sd.ResetSeen)) continue;
        PlanIcon* icon = board_.findIcon(blockIconName(e));
        // Leaves before LastState is stored, so the state still counts as unseen and is drawn once
        // an icon of that name appears.
        if (!icon) continue;
        BlockElementIn in;
        in.kind = e.group == 0 ? BlockElementKind::Input : BlockElementKind::Output;
        in.state = state;
        in.lastState = sd.LastState;
        in.tordal = e.group == 0 && sd.Tordal;
        // The guard output of a protection-device input: the first-group output of the same
        // number; inputs 4..9 have none.
        in.guard = (in.tordal && e.index < kBlockOutputs) ? loadCode(image_->BlockOutputs[e.ch][e.bl][e.index]) : 0;
        in.tag = icon->tag;
        in.reset = reset;
        in.resetSeen = sd.ResetSeen;
        const BlockElementOut out = renderBlockElement(in);
        // The tag goes into the rendering and comes back from it; the value 1 makes blink() flash
        // the icon.
        icon->tag = out.tag;
        sd.ResetSeen = out.resetSeen;
        showSlot(icon, sd.Pictures, out.slot);
        board_.repaint(icon);
        // Stored last, since both the check above and the rendering need the previous state.
        sd.LastState = state;
    }
}

void PlanController::renderLineDevices(bool reset) {
    if (walkGeneration_ != model_.generation()) rebuildWalk();
    for (const LineEntry& e : lineWalk_) {
        TDd& dd = *e.dd;
        const int type = e.dev->Type;
        // For types 26 and 29 only element 0 has its state in LineStates; element 1 and up read
        // section 0 and up.
        const int32_t state = ((type == 26 || type == 29) && e.element >= 1)
                                  ? sectionState(*image_, e.line, e.element - 1)
                                  : loadCode(image_->LineStates[e.line][e.address][e.element]);
        // Only a changed state gets past this point; unlike on the block lines, the reset flag
        // alone does not cause a redraw.
        if (state == dd.LastState) continue;
        PlanIcon* icon = board_.findIcon(lineIconName(e));
        if (!icon) continue;
        LineElementIn in;
        in.state = state;
        in.element = e.element;
        in.tordal = dd.Tordal;
        // The guard state of a protection-device element: the element eight places further in
        // the same device; elements 4..11 have none.
        in.guard = (dd.Tordal && e.element + 8 < kKavoElements)
                       ? loadCode(image_->LineStates[e.line][e.address][e.element + 8])
                       : 0;
        in.tag = icon->tag;
        in.reset = reset;
        const LineElementOut out = renderLineElement(in);
        icon->tag = out.tag;
        showSlot(icon, dd.Pictures, out.slot);
        board_.repaint(icon);
        // When updateLast is false the old state stays, so the element still differs at the next
        // tick and is rendered again.
        if (out.updateLast) dd.LastState = state;
    }
}

void PlanController::blink() {
    BlinkCounter_ = (BlinkCounter_ + 1) % 5;
    // The counter acts at one value of five, so at a 100 ms tick the blinking icons change about
    // every 500 ms.
    if (BlinkCounter_ != 4) return;
    // Icons with any other tag are made visible at each step, which brings back one that stopped
    // blinking while it was hidden.
    for (PlanIcon* icon : board_.icons())
        board_.setIconVisible(icon, icon->tag == 1 ? BlinkPhase_ : true);
    BlinkPhase_ = !BlinkPhase_;
}

// --- Mouse -------------------------------------------------------------------------------------

void PlanController::mouseDown(PlanIcon* icon, bool leftButton, int x, int y) {
    if (!leftButton || !plan_) return;
    // A press starts a drag in either mode, since the click is reported in both; mouseMove()
    // checks the mode before it moves anything.
    Dragging_ = true;
    board_.hideFrame();
    reportIconClick(*plan_, icon->name);
    DragStartX_ = x;
    DragStartY_ = y;
    const auto [left, top] = board_.iconPos(icon);
    board_.showFrame(left - 3, top - 3);
}

void PlanController::mouseMove(PlanIcon* icon, int x, int y) {
    if (!Dragging_ || !plan_ || loadFlag(plan_->Mode) == 0) return;
    auto [left, top] = board_.iconPos(icon);
    top = y + top - DragStartY_;
    // x is measured inside the icon, which moves along, so only the distance from the press point
    // counts: an icon at 100 pressed at 10 with the mouse now at 15 goes to 105, where the mouse
    // is at 10 again.
    left = x + left - DragStartX_;
    const auto [pw, ph] = board_.panelSize();
    const auto [iw, ih] = board_.iconSize(icon);
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    // Keeps the whole icon on the panel: with a panel 600 high and an icon 32 high, top ends at
    // 568.
    if (top > ph - ih) top = ph - ih;
    if (left > pw - iw) left = pw - iw;
    board_.moveIcon(icon, left, top);
    if (board_.frameVisible()) board_.showFrame(left - 3, top - 3);
}

// Reports the final place in edit mode even when the icon was not moved. The drag ends whatever
// the mode, so later mouse moves leave the icon alone.
void PlanController::mouseUp(PlanIcon* icon) {
    if (cfg_ && plan_ && loadFlag(cfg_->Mode) != 0) {
        const auto [left, top] = board_.iconPos(icon);
        reportIconMoved(*plan_, icon->name, left, top);
    }
    Dragging_ = false;
}

}  // namespace kavox::plan
