// An in-memory PlanBoard for the plan logic's tests: icons with a position, a size of 32 x 32, a
// picture, visibility and paint count; the frame, the status panels and the plan picture.
#pragma once

#include "plan/plancontroller.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kavox::testsupport {

// The board casts each PlanIcon it is handed to this type without a check, so only icons made by
// its createIcon may be passed to it.
struct FakeIcon : plan::PlanIcon {
    int left = 0, top = 0;
    plan::PictureRef picture;
    bool visible = true;
    int repaints = 0;
    int created = 0;  // creation number, 1 for the first icon
};

class FakeBoard : public plan::PlanBoard {
public:
    plan::PlanIcon* findIcon(const std::string& name) override {
        const auto it = icons_.find(name);
        return it == icons_.end() ? nullptr : it->second.get();
    }
    plan::PlanIcon* createIcon(const std::string& name, int left, int top, const plan::PictureRef& picture) override {
        auto icon = std::make_unique<FakeIcon>();
        icon->name = name;
        icon->left = left;
        icon->top = top;
        icon->picture = picture;
        icon->created = ++createdCount;
        auto* raw = icon.get();
        // The board owns the icon. Creating a second one under the same name destroys the first,
        // so earlier pointers to it dangle, and only createdCount shows it.
        icons_[name] = std::move(icon);
        return raw;
    }
    void destroyIcon(plan::PlanIcon* icon) override {
        ++destroyedCount;
        // Frees the icon as well, so pointers and references a test holds to it are invalid
        // afterwards.
        icons_.erase(icon->name);
    }
    std::vector<plan::PlanIcon*> icons() override {
        // The map gives the icons in name order. The list is a separate copy of the pointers, so a
        // caller may destroy icons while walking it.
        std::vector<plan::PlanIcon*> all;
        for (auto& [n, i] : icons_)
            all.push_back(i.get());
        return all;
    }
    void setPicture(plan::PlanIcon* icon, const plan::PictureRef& picture) override {
        static_cast<FakeIcon*>(icon)->picture = picture;
    }
    void repaint(plan::PlanIcon* icon) override { ++static_cast<FakeIcon*>(icon)->repaints; }
    void setIconVisible(plan::PlanIcon* icon, bool visible) override {
        static_cast<FakeIcon*>(icon)->visible = visible;
    }
    std::pair<int, int> iconPos(plan::PlanIcon* icon) override {
        const auto* i = static_cast<FakeIcon*>(icon);
        return {i->left, i->top};
    }
    // Every icon has this size; a panel 800 wide therefore lets an icon's left edge go up to 768.
    std::pair<int, int> iconSize(plan::PlanIcon*) override { return {32, 32}; }
    void moveIcon(plan::PlanIcon* icon, int left, int top) override {
        auto* i = static_cast<FakeIcon*>(icon);
        i->left = left;
        i->top = top;
    }
    void bringToFront(plan::PlanIcon* icon) override { front = icon->name; }
    void showFrame(int left, int top) override {
        frameShown = true;
        frameLeft = left;
        frameTop = top;
    }
    // The last frame position stays readable after hiding, so a test must check frameShown as well
    // as the coordinates.
    void hideFrame() override { frameShown = false; }
    bool frameVisible() override { return frameShown; }
    std::pair<int, int> panelSize() override { return {panelWidth, panelHeight}; }
    // Succeeds for any path and does not consult files, so an empty planPicture after a tick
    // proves that no load was asked for.
    bool loadPlanPicture(const std::string& path) override {
        planPicture = path;
        return true;
    }
    void setStatusText(int panel, const std::string& text) override { status[panel] = text; }
    // Exact string comparison with the set the test fills; the real disk is not looked at.
    bool fileExists(const std::string& path) override { return files.count(path) != 0; }
    void closeWindow() override { closed = true; }

    FakeIcon* icon(const std::string& name) {
        const auto it = icons_.find(name);
        return it == icons_.end() ? nullptr : it->second.get();
    }
    std::size_t iconCount() const { return icons_.size(); }

    std::set<std::string> files;  // paths that exist
    int panelWidth = 800, panelHeight = 600;
    bool frameShown = false;
    int frameLeft = 0, frameTop = 0;
    std::string front;
    std::string planPicture;
    // Keyed by panel number; reading a panel that was never written gives an empty text.
    std::map<int, std::string> status;
    bool closed = false;
    int createdCount = 0, destroyedCount = 0;

private:
    std::map<std::string, std::unique_ptr<FakeIcon>> icons_;
};

}  // namespace kavox::testsupport
