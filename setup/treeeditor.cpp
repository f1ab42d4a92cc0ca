/*
 * Turns panel values into tree nodes and keeps the tree, the port table and the plan window in
 * step. Adding branches by edition; the base branch fills a record from its catalog entry, tests
 * it for conflicts, port and nesting, and only then claims the port, inserts the node under the
 * selected one and reports it. A refused add leaves tree and port table as they were, though the
 * selection may move to the conflicting node. Deletion works from the leaves up, writing each
 * report while the node still exists.
 */
#include "setup/treeeditor.h"

#include "common/prompt.h"
#include "setup/selection.h"

#include <cstdio>

namespace kavox::setup {

namespace {

bool in(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

// The same line, judged with the new object's transport.
bool sameLine(const ini::ObjectRecord& a, const ini::ObjectRecord& b) {
    // UdpPort takes no part, so UDP devices at one address count as one line even when their ports
    // differ. The argument order matters, because only a's transport is consulted.
    return a.UdpUse ? a.UdpAddress == b.UdpAddress : a.Num3 == b.Num3;
}

bool sameSectionPair(int s, int t) {
    // Sections 1 and 2 form one pair, 3 and 4 the other; s and t are the hundreds of Num2.
    return (s <= 2 && t <= 2) || (s >= 3 && t >= 3);
}

std::string ddOrderText(const ini::ObjectRecord& a, const ini::ObjectRecord& b) {
    if (a.Type != b.Type || a.Num1 != b.Num1) return {};
    // Num2 holds the section times 100 plus the address, so 205 is section 2, address 5. A new 112
    // against an existing 205 gives s=1, n=12, t=2, m=5, and 5 < 12 returns the first message.
    // Equal addresses pass here; on the same line Conflicts refuses them.
    const int s = a.Num2 / 100, n = a.Num2 % 100, t = b.Num2 / 100, m = b.Num2 % 100;
    if (s == 1 && t == 2 && m < n) return "Адрес ДД участка 1 должен быть меньше, чем  адрес ДД участка 2!";
    if (s == 2 && t == 1 && n < m) return "Адрес ДД участка 2 должен быть больше, чем  адрес ДД участка 1!";
    if (s == 3 && t == 4 && m < n) return "Адрес ДД участка 3 должен быть меньше, чем адрес ДД участка 4!";
    if (s == 4 && t == 3 && n < m) return "Адрес ДД участка 4 должен быть больше, чем адрес ДД участка 3!";
    return {};
}

std::string format(const char* f, const std::string& a, int x, int y, int z = -1) {
    char buf[256];
    // A negative z means f has no fourth placeholder, so the argument count must match the format
    // chosen by the caller. Text beyond 255 bytes is cut off.
    if (z < 0)
        std::snprintf(buf, sizeof buf, f, a.c_str(), x, y);
    else
        std::snprintf(buf, sizeof buf, f, a.c_str(), x, y, z);
    return buf;
}

}  // namespace

bool Conflicts(const ini::ObjectRecord& a, const ini::ObjectRecord& b) {
    const int t = b.Type;
    switch (a.Type) {
        // Groups have no address; FindConflict compares them by name before this table is reached.
        case 0:
            return false;
        case 1:
        case 111:
            return in(t, {1, 2, 8, 9, 10, 11, 12, 21, 26, 29, 91, 111}) && b.Num1 == a.Num1 && sameLine(a, b);
        case 2:
            // Type 2 records may share Num1 on one line as long as Num2 differs: 5/1 and 5/2 are
            // accepted together. Against the other listed types Num1 alone decides, so a new type
            // 2 at 5 is refused where a type 1 at 5 already stands.
            return (in(t, {1, 8, 9, 10, 11, 12, 21, 26, 29, 91, 111}) && b.Num1 == a.Num1 && sameLine(a, b)) ||
                   (t == 2 && b.Num1 == a.Num1 && b.Num2 == a.Num2 && sameLine(a, b));
        case 8:
        case 9:
        case 91:
            return in(t, {1, 2, 8, 9, 10, 11, 12, 21, 91, 111}) && b.Num1 == a.Num1 && b.Num3 == a.Num3;
        case 21:
            return (in(t, {1, 8, 9, 11, 12, 91, 111}) && b.Num1 == a.Num1 && b.Num3 == a.Num3) ||
                   (in(t, {2, 10, 21}) && b.Num1 == a.Num1 && b.Num2 == a.Num2 && b.Num3 == a.Num3);
        case 10:
            return (in(t, {1, 2, 8, 9, 11, 12, 21, 26, 29, 91, 111}) && b.Num1 == a.Num1 && sameLine(a, b)) ||
                   (t == 10 && b.Num1 == a.Num1 && b.Num2 == a.Num2 && sameLine(a, b));
        case 11:
            return (in(t, {1, 2, 8, 9, 10, 21, 26, 29, 91, 111}) && b.Num1 == a.Num1 && sameLine(a, b)) ||
                   (t == 11 && b.Num1 == a.Num1 && b.Num2 == a.Num2 && sameLine(a, b));
        case 26:
        case 29:
            if (in(t, {1, 2, 8, 9, 10, 11, 21, 29, 91, 111}) && t != a.Type && b.Num1 == a.Num1 && sameLine(a, b))
                return true;
            if (t != a.Type) return false;
            // Between two records of the same type a COM port is exclusive whatever Num1 says,
            // while over UDP one address may serve several records with different Num1.
            return a.UdpUse ? (b.Num1 == a.Num1 && b.UdpAddress == a.UdpAddress) : b.Num3 == a.Num3;
        case 27:
        case 30:
            return t == a.Type && b.Num2 == a.Num2 && sameLine(a, b);
        case 28:
        case 31:
            // The last two digits are the address, and they must be unique within a section pair.
            // A new 205 conflicts with 105, since both have address 5 in sections 1 and 2, but not
            // with 305.
            return t == a.Type && b.Num1 == a.Num1 && sameLine(a, b) && b.Num2 % 100 == a.Num2 % 100 &&
                   sameSectionPair(a.Num2 / 100, b.Num2 / 100);
        case 200:
            return t == 200 && b.IconPath[0] == a.IconPath[0];
        case 3:
            return t == 3 && b.Num1 == a.Num1 && b.Num2 == a.Num2 && b.Num3 == a.Num3;
        // A new record whose type has no row is accepted however many equal ones the tree holds.
        default:
            return false;
    }
}

TreeNode* FindConflict(const SetupTree& tree, const ini::ObjectRecord& rec, std::string* orderText) {
    for (TreeNode* n : tree.nodes()) {
        const ini::ObjectRecord& b = n->obj.rec;
        // A new group is compared by name with every node, whatever that node's type, the root
        // included.
        if (rec.Type == 0 ? b.Name == rec.Name : Conflicts(rec, b)) return n;
        // The order rule is tried on each node right after the address rule, so the first
        // offending node in tree order wins, whichever rule caught it. orderText is written only
        // here; callers tell the two cases apart by passing in an empty string.
        if (rec.Type == 28 || rec.Type == 31) {
            const std::string order = ddOrderText(rec, b);
            if (!order.empty()) {
                if (orderText) *orderText = order;
                return n;
            }
        }
    }
    return nullptr;
}

int ApplyCameraWindow(SetupTree& tree, int left, int top, int right, int bottom) {
    const TreeNode* sel = tree.selected();
    if (!sel || sel->obj.rec.Type != 32) return 0;
    const int camera = sel->obj.rec.Num1;
    int changed = 0;
    for (TreeNode* n : tree.nodes()) {
        ini::ObjectRecord& r = n->obj.rec;
        // The selected camera passes this test too, so the result is at least 1 once a type 32
        // record is selected. With cameras 3, 3 and 4 and a 3 selected, two records change.
        if (r.Type != 32 || r.Num1 != camera) continue;
        r.Num2 = left;
        r.Num3 = top;
        r.X = right;
        r.Y = bottom;
        ++changed;
    }
    return changed;
}

void TreeEditor::refuse(const std::string& text, const std::string& caption, bool information) {
    ShowPrompt(text, caption, information ? PromptIcon::Information : PromptIcon::Error);
}

TreeNode* TreeEditor::add(const PanelValues& v) {
    switch (ctx_.edition) {
        case kEditionLomarMTv:
            return addLomarTv(v);
        case kEditionLomarMUlmen:
            return addLomarUlmen(v);
        default:
            return addBase(v);
    }
}

bool TreeEditor::takeDevice(int index, ini::ObjectRecord& r) {
    // An index of -1 from an empty list and a device slot without a serial number both count as no
    // device. The record is written only on success, and the prompt has already been shown on
    // failure, so callers just return.
    const bool known = index >= 0 && index < static_cast<int>(ctx_.devices.size()) &&
                       !ctx_.devices[static_cast<std::size_t>(index)].SerNum.empty();
    if (!known) {
        refuse(ctx_.texts.InfoStr92, ctx_.texts.ErrorMsg);
        return false;
    }
    r.IconPath[0] = ctx_.devices[static_cast<std::size_t>(index)].SerNum;
    r.IconPath[1] = ctx_.devices[static_cast<std::size_t>(index)].Name;
    return true;
}

TreeNode* TreeEditor::addLomarTv(const PanelValues& v) {
    SetupTree& tree = *ctx_.tree;
    SetupObject o;
    if (!takeDevice(v.first, o.rec)) return nullptr;
    if (v.name.empty()) {
        refuse(ctx_.texts.InfoStr90, ctx_.texts.ErrorMsg);
        return nullptr;
    }
    TreeNode* sel = tree.selected();
    // Devices go under groups (0) or type 100 records; elsewhere the add ends without a prompt.
    if (sel->obj.rec.Type != 0 && sel->obj.rec.Type != 100) return nullptr;
    o.rec.Type = 42;
    o.rec.Num1 = v.first + 1;
    o.rec.Num2 = v.second + 1;
    o.rec.Num3 = v.third + 1;
    o.rec.Name = v.name;
    if (sel->obj.rec.Type == 0) sel->picture = 5;
    return tree.addChild(sel, std::move(o), 11);
}

TreeNode* TreeEditor::addLomarUlmen(const PanelValues& v) {
    SetupTree& tree = *ctx_.tree;
    if (v.name.empty()) {
        refuse(ctx_.texts.InfoStr94, ctx_.texts.ErrorMsg);
        return nullptr;
    }
    SetupObject o;
    // Maps the list position to the record type: position 1 gives type 3, position 3 gives type
    // 42. The range check below must precede the lookup.
    static const int kTypes[] = {0, 3, 4, 42};
    if (v.position < 0 || v.position > 3) return nullptr;
    o.rec.Type = kTypes[v.position];
    o.rec.Num1 = v.first + 1;
    o.rec.Num2 = v.second + 1;
    o.rec.Num3 = v.third + 1;
    o.rec.Name = v.name;
    o.rec.IconVisible = o.rec.Type == 3;
    // Only type 42 needs a device; its serial number and name land in IconPath before the
    // duplicate search reads that field.
    if (o.rec.Type == 42 && !takeDevice(v.first, o.rec)) return nullptr;
    TreeNode* dup = tree.find([&](const TreeNode& n) {
        const auto& b = n.obj.rec;
        if (o.rec.Type == 0) return b.Name == o.rec.Name;
        if (o.rec.Type == 3)
            return (b.Type == 3 || b.Type == 42) && b.Num1 == o.rec.Num1 && b.Num2 == o.rec.Num2 &&
                   b.Num3 == o.rec.Num3 && b.IconPath[0] == o.rec.IconPath[0];
        return false;
    });
    if (dup) {
        if (ctx_.selectNode) ctx_.selectNode(dup);
        refuse(ctx_.texts.InfoStr91, ctx_.texts.ErrorMsg);
        return nullptr;
    }
    TreeNode* sel = tree.selected();
    const int st = sel->obj.rec.Type;
    // A group takes any of the four types, a type 3 record takes only types 4 and 42, and other
    // parents refuse silently. A type 3 under a type 3 is therefore dropped without a message.
    if (!(st == 0 || (st == 3 && (o.rec.Type == 4 || o.rec.Type == 42)))) return nullptr;
    if (st == 0) sel->picture = 5;
    const int pic = o.rec.Type == 0 ? 4 : o.rec.Type == 42 ? 11 : 6;
    return tree.addChild(sel, std::move(o), pic);
}

TreeNode* TreeEditor::addBase(const PanelValues& v) {
    SetupTree& tree = *ctx_.tree;
    const auto entry = CatalogAt(v.position);
    if (!entry) return nullptr;
    const EditorTexts& tx = ctx_.texts;
    const int pos = v.position;
    // 1. Name.
    if (v.name.empty() && !entry->builtName && pos != 4) {
        refuse(tx.InfoStr94, tx.ErrorMsg);
        return nullptr;
    }
    // 2.-4. Address fields of the network kinds.
    auto needs = [&](const std::string& field, const char* text) {
        if (!field.empty()) return false;
        refuse(text, tx.ErrorMsg);
        return true;
    };
    if (pos == 20 &&
        (needs(v.address, "Не задан IP-адрес для Nelka-IP!") || needs(v.login, "Не задан логин для Nelka-IP!") ||
         needs(v.password, "Не задан пароль для Nelka-IP!") ||
         needs(v.secondAddress, "Не задан IP-адрес поворотной платформы!")))
        return nullptr;
    if (pos == 21 &&
        (needs(v.address, "Не задан IP-адрес для ONVIF-камеры!") ||
         needs(v.login, "Не задан логин для ONVIF-камеры!") || needs(v.password, "Не задан пароль для ONVIF-камеры!")))
        return nullptr;
    TreeNode* sel = tree.selected();
    const ini::ObjectRecord& parent = sel->obj.rec;
    if (pos == 29) {
        if (needs(v.address, "Не задан IP-адрес для сетевого устройства!")) return nullptr;
        if (parent.Type != 0) {
            refuse("Сетевое устройство может быть добавлено только в группу!", "Ошибка");
            return nullptr;
        }
    }
    // 5. UDP parameters.
    const bool lineKind = (pos >= 7 && pos <= 13) || (pos >= 17 && pos <= 19) || pos == 22 || pos == 25;
    if (lineKind && v.udp && (v.secondAddress.empty() || v.port == 0)) {
        refuse("Не заданы параметры UPD-протокола (IP-адрес или Порт)!", "Ошибка");
        return nullptr;
    }
    // 6. Type and address.
    SetupObject o;
    ini::ObjectRecord& r = o.rec;
    r.Type = entry->type;
    r.Name = v.name;
    r.IconVisible = entry->iconShown;
    o.ImageIndex = entry->planPicture;
    r.DK = true;
    r.OutType = v.connected;
    r.PindarKk = v.pindarCode;
    // The single port field feeds both PindarNn and UdpPort, just as secondAddress serves as the
    // UDP address here and as the platform address for position 20.
    r.PindarNn = v.port;
    r.UdpUse = v.udp;
    r.UdpAddress = v.secondAddress;
    r.UdpPort = v.port;
    r.Description = v.description;
    r.Lat = v.lat;
    r.Lon = v.lon;
    // Lists count from 0 and records from 1, so an empty list (-1) becomes 0. For Num3 that 0
    // means no port.
    const int a = v.first + 1, b = v.second + 1, c = v.third + 1;
    switch (pos) {
        case 0:
            break;
        case 1:
        case 2:
        case 8:
        case 12:
        case 13:
        case 16:
            r.Num1 = a;
            r.Num2 = b;
            r.Num3 = c;
            break;
        case 3:
        case 14:  // camera and relay output as shown (from 0)
            r.Num1 = a;
            r.Num2 = v.second;
            break;
        case 4:
            if (!takeDevice(v.first, r)) return nullptr;
            r.Num1 = a;
            r.Num3 = c;
            break;
        case 5:
            r.Num1 = a;
            r.Num2 = b;
            break;
        case 6:
            r.Num2 = b;
            break;
        case 7:
            r.Num1 = a;
            r.Num3 = c;
            // An empty list gives -1, which is stored as offset 0.
            r.AdamOff = v.second < 0 ? 0 : v.second;
            break;
        case 9:
        case 10:
        case 11:
        case 19:
        case 22:
        case 25:
            r.Num1 = a;
            r.Num3 = c;
            break;
        case 15:
            r.Num1 = a;
            break;
        case 17:
        case 18:
            r.Num1 = 255;
            r.Num2 = b;
            r.Num3 = c;
            break;
        case 20:
            r.IconPath = {v.address, v.login, v.password, v.secondAddress, "", "", "", ""};
            break;
        case 21:
            r.IconPath = {v.address, v.login, v.password, "", "", "", "", ""};
            break;
        case 23:
        case 26:
        case 24:
        case 27: {
            const bool section = pos == 23 || pos == 26;
            // Each kind has one permitted parent type: 26 for position 23, 29 for 26, 27 for 24
            // and 30 for 27. This is checked before the parent's fields are copied, since Num2
            // below is built from them.
            const int need = pos == 23 ? 26 : pos == 26 ? 29 : pos == 24 ? 27 : 30;
            if (parent.Type != need) {
                static const char* kWhere[] = {"Участок может быть добавлен только к \"БОД Brisa-М/Tavel-М\"!",
                                               "Участок может быть добавлен только к \"БОД Ombra/Ombra-М\"!",
                                               "ДД может быть добавлен только к \"Участок Brisa-М/Tavel-М\"!",
                                               "ДД может быть добавлен только к \"Участок Ombra/Ombra-М\"!"};
                refuse(kWhere[pos == 23 ? 0 : pos == 26 ? 1 : pos == 24 ? 2 : 3], "Ошибка");
                return nullptr;
            }
            // The child takes over the parent's address and transport, so the conflict table
            // compares it on the parent's line and not on what the panel shows.
            r.Num1 = parent.Num1;
            r.Num3 = parent.Num3;
            r.UdpUse = parent.UdpUse;
            r.UdpAddress = parent.UdpAddress;
            r.UdpPort = parent.UdpPort;
            // The second list entry (first = 1, a = 2) makes section 200; a DD placed under it
            // with first = 5 becomes 205. ddOrderText and Conflicts split the number again by 100.
            r.Num2 = section ? 100 * a : parent.Num2 + v.first;
            break;
        }
        case 28:
            r.Num1 = v.cameraNumber;
            // The window edges use the same four fields that ApplyCameraWindow rewrites later.
            // OutType, filled above from the connected-object list, is replaced by the stream
            // number that also appears in the name.
            r.Num2 = v.winLeft;
            r.Num3 = v.winTop;
            r.X = v.winRight;
            r.Y = v.winBottom;
            r.OutType = v.second < 0 ? 0 : v.second;
            break;
        case 29:
            r.IconPath[0] = v.address;
            break;
        default:
            break;
    }
    if (pos == 3 || pos == 5)
        r.Name = format("%s:%d-%02d", ctx_.panelTexts.InfoStr98, a, pos == 3 ? v.second : v.second);
    else if (pos == 15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "ТВC-%03d", a);
        r.Name = buf;
    } else if (pos == 6) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Участок У:%02d", b);
        r.Name = buf;
    } else if (pos == 16)
        r.Name = format("%s:%d-%02d-%d", ctx_.panelTexts.InfoStr98, a, b, c);
    else if (pos == 28) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ТВ-камера %d (Поток %d)", v.cameraNumber, r.OutType);
        r.Name = buf;
    }
    if (r.Type == 1) r.AdamOff = v.second < 0 ? 0 : v.second;
    // 7. Duplicates.
    std::string order;
    // Runs on the finished record, because the table reads Num1 to Num3, the UDP fields and
    // IconPath. The existing node is selected before the prompt opens.
    if (TreeNode* dup = FindConflict(tree, r, &order)) {
        if (ctx_.selectNode) ctx_.selectNode(dup);
        refuse(order.empty() ? tx.InfoStr91 : order, tx.ErrorMsg);
        return nullptr;
    }
    // 8. Port (claimed below, once every check has passed).
    PortOwnerTable& owner = *ctx_.portOwner;
    if (HasLinePort(r.Type) && r.Num3 >= kPortCount) {
        refuse(tx.InfoStr93, tx.ErrorMsg);
        return nullptr;
    }
    // A port already held by kPortKavo is accepted, so several devices can share one line; a port
    // held by any other owner is refused. Num3 of 0 skips the test.
    if (IsLineDevice(r.Type) && r.Num3 > 0 && owner[static_cast<std::size_t>(r.Num3)] != kPortFree &&
        owner[static_cast<std::size_t>(r.Num3)] != kPortKavo) {
        refuse(tx.InfoStr93, tx.ErrorMsg);
        return nullptr;
    }
    // 9. Nesting (silent).
    if (parent.Type != 0 && !MayHold(parent.Type, r.Type)) return nullptr;
    // Num3 of inputs, outputs and cameras numbers no port; a DevLine camera's is its window top.
    const bool claims = r.Num3 > 0 && r.Num3 < kPortCount && !in(r.Type, {3, 4, 14, 15, 16, 17, 32, 33, 34, 41, 42});
    // Without the type list above, a camera window with top 10 would mark COM port 10 as occupied.
    if (claims) owner[static_cast<std::size_t>(r.Num3)] = kPortKavo;
    // 10.-11. The node.
    const int type = r.Type;
    int picture = 6;
    // The first match wins: the type tests come before lineKind, and the callback is asked only
    // when no fixed picture applies. Without a callback, 6 remains.
    if (type == 0)
        picture = 4;
    else if (type == 200)
        picture = 16;
    else if (in(type, {24, 25, 32, 42}))
        picture = 11;
    else if (lineKind || in(pos, {23, 24, 26, 27}))
        picture = 7;
    else if (ctx_.treePicture)
        picture = ctx_.treePicture(r);
    if (parent.Type == 0) sel->picture = 5;
    TreeNode* node = tree.addChild(sel, std::move(o), picture);
    // 12. The plan window.
    if (type != 27 && type != 71 && ctx_.cfg) {
        if (ctx_.holdTimer) ctx_.holdTimer(true);
        WriteIconReport(*ctx_.cfg, areas::kCmdCreateIcon, node->obj, ctx_.ulmenM);
        if (ctx_.holdTimer) ctx_.holdTimer(false);
    }
    return node;
}

void TreeEditor::DeleteChildren(int index) {
    TreeNode* node = ctx_.tree->at(index);
    if (!node) return;
    // Takes the front child until none is left, since each removal shifts the list. A child's own
    // descendants go first: for A holding B, followed by C, the order is B, A, C.
    while (!node->children.empty()) {
        TreeNode* child = node->children.front().get();
        // The index is looked up anew for each call, because every earlier removal has shifted the
        // numbers behind it.
        if (!child->children.empty()) DeleteChildren(ctx_.tree->absoluteIndex(child));
        // Written before the removal, which destroys child and its record.
        if (ctx_.cfg) WriteIconReport(*ctx_.cfg, areas::kCmdDeleteChild, child->obj, ctx_.ulmenM);
        if (ctx_.planInUse && ctx_.wait) ctx_.wait(kSeriesStepMs);
        ctx_.tree->remove(child);
    }
}

void TreeEditor::remove() {
    SetupTree& tree = *ctx_.tree;
    TreeNode* node = tree.selected();
    if (!node || node == tree.root()) return;
    const ini::ObjectRecord& r = node->obj.rec;
    if (IsLineDevice(r.Type) && r.Num3 > 0 && r.Num3 < kPortCount) {
        // Searched while the node is still in the tree, hence the exclusion of node itself. Two
        // type 2 records at 5/1 and 5/2 on port 3 count as sharing if type 2 is a line device, and
        // then deleting one keeps the port claimed.
        const bool shared = tree.find([&](const TreeNode& n) {
            const auto& b = n.obj.rec;
            return &n != node && IsLineDevice(b.Type) && b.Num3 == r.Num3 && (b.Num1 != r.Num1 || b.Num2 != r.Num2);
        }) != nullptr;
        if (!shared) (*ctx_.portOwner)[static_cast<std::size_t>(r.Num3)] = kPortFree;
    }
    // Remembered now, because the child list is empty once DeleteChildren returns and the timer
    // must still be restarted.
    const bool series = !node->children.empty();
    if (series) {
        // The series runs without the mailbox timer, which would otherwise answer the plan's echo
        // of 7 with 0 and make the next name look like a new command.
        if (ctx_.holdTimer) ctx_.holdTimer(true);
        if (ctx_.showWaitWindow) ctx_.showWaitWindow(true);
        DeleteChildren(tree.absoluteIndex(node));
        if (ctx_.showWaitWindow) ctx_.showWaitWindow(false);
    }
    // The node's own report closes the series, so a held timer is released only after it. The node
    // must outlive this call; removing it then moves the selection to its parent.
    if (ctx_.cfg) WriteIconReport(*ctx_.cfg, areas::kCmdDeleteIcon, node->obj, ctx_.ulmenM);
    if (series && ctx_.holdTimer) ctx_.holdTimer(false);
    tree.remove(node);
}

TreeNode* TreeEditor::find(const PanelValues& v) {
    const bool tv = ctx_.edition == kEditionLomarMTv;
    if (v.name.empty() && v.position == 0 && !tv) {
        refuse(ctx_.texts.InfoStr94, ctx_.texts.ErrorMsg);
        return nullptr;
    }
    // B follows the way addBase stores Num2: position 14 keeps the list position, so entry 4 is
    // searched as 4, elsewhere as 5. Position 3 also counts from 0 and compares v.second directly.
    const int A = v.first + 1, B = (v.position == 14 ? v.second : v.second + 1), C = v.third + 1;
    auto abc = [&](const ini::ObjectRecord& r) { return r.Num1 == A && r.Num2 == B && r.Num3 == C; };
    auto ac = [&](const ini::ObjectRecord& r) { return r.Num1 == A && r.Num3 == C; };
    // The lambdas capture locals by reference, so match may only be used before this method
    // returns.
    std::function<bool(const ini::ObjectRecord&)> match;
    if (tv) {
        // Name or address suffices here, and the first node in tree order satisfying either one is
        // taken.
        match = [&](const ini::ObjectRecord& r) { return r.Name == v.name || (r.Type == 42 && abc(r)); };
    } else {
        switch (v.position) {
            case 0:
                match = [&](const ini::ObjectRecord& r) { return r.Name == v.name; };
                break;
            case 7:
            case 9:
            case 10:
            case 11:
            case 19:
                // Searches by Num1 and Num3 across several device types, so the node found may be
                // of another type than the list position shows.
                match = [&](const ini::ObjectRecord& r) { return in(r.Type, {1, 2, 8, 9, 10, 21, 91}) && ac(r); };
                break;
            case 8:
                match = [&](const ini::ObjectRecord& r) {
                    // Type 2 also needs Num2, since several of them may share Num1 and Num3.
                    return (in(r.Type, {1, 8, 9, 10, 21, 91}) && ac(r)) || (r.Type == 2 && abc(r));
                };
                break;
            case 12:
                match = [&](const ini::ObjectRecord& r) {
                    return (in(r.Type, {1, 2, 8, 9, 10, 91}) && ac(r)) || (r.Type == 21 && abc(r));
                };
                break;
            case 13:
                match = [&](const ini::ObjectRecord& r) {
                    return (in(r.Type, {1, 2, 8, 9, 21, 91}) && ac(r)) || (r.Type == 10 && abc(r));
                };
                break;
            case 1:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 3 && abc(r); };
                break;
            case 2:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 4 && abc(r); };
                break;
            case 4:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 42 && abc(r); };
                break;
            case 3:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 51 && r.Num1 == A && r.Num2 == v.second; };
                break;
            case 5:
                match = [&](const ini::ObjectRecord& r) {
                    return r.Type == 5 && r.Num1 == A && r.Num2 == v.second + 1;
                };
                break;
            case 14:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 7 && r.Num1 == A && r.Num2 == B; };
                break;
            case 15:
                match = [&](const ini::ObjectRecord& r) { return r.Type == 6 && r.Num1 == A; };
                break;
            default:
                // Positions without a rule match nothing and end in the not-found prompt.
                match = [](const ini::ObjectRecord&) { return false; };
                break;
        }
    }
    TreeNode* found = ctx_.tree->find([&](const TreeNode& n) { return match(n.obj.rec); });
    if (!found) {
        refuse(ctx_.texts.InfoStr95, ctx_.texts.WarningMsg, true);
        return nullptr;
    }
    if (ctx_.selectNode) ctx_.selectNode(found);
    return found;
}

void TreeEditor::rename(const PanelValues& v) {
    // These positions carry names composed from their addresses, so the request is ignored
    // silently.
    if (v.position == 3 || v.position == 5 || v.position == 16) return;
    if (v.name.empty()) {
        refuse(ctx_.texts.InfoStr94, ctx_.texts.ErrorMsg);
        return;
    }
    // Only group names are protected: any object is refused a name that a group bears, while two
    // other objects may share one.
    if (TreeNode* g =
            ctx_.tree->find([&](const TreeNode& n) { return n.obj.rec.Type == 0 && n.obj.rec.Name == v.name; })) {
        ctx_.tree->select(g);
        refuse(ctx_.texts.InfoStr91, ctx_.texts.ErrorMsg);
        return;
    }
    ctx_.tree->selected()->obj.rec.Name = v.name;
}

void TreeEditor::up() {
    if (!ctx_.tree->moveUp(ctx_.tree->selected()) && ctx_.beep) ctx_.beep();
}

void TreeEditor::down() {
    TreeNode* sel = ctx_.tree->selected();
    TreeNode* next = sel ? sel->nextSibling() : nullptr;
    // Moving the next sibling up has the same effect as moving the selected node down: with A, B,
    // C and A selected, B moves and the order is B, A, C. The selection stays on A.
    if (!next || !ctx_.tree->moveUp(next)) {
        if (ctx_.beep) ctx_.beep();
    }
}

}  // namespace kavox::setup
