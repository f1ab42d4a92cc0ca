/*
 * Serves the embedded page files by name from Qt's resource system. MustAsset wraps Asset, which
 * checks the name against the fixed list in AssetNames and only then lets load read the file. The
 * first load registers the resources, so callers need no setup step.
 */
#include "view/core/assets.h"

#include <QFile>

#include <algorithm>

// The page's resource file is compiled into this static library; it is registered on first use.
static void registerPageResources() {
    // The local static registers once, even when several threads make the first call together. The
    // function stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(wardview_page);
        return true;
    }();
    (void)done;
}

namespace kavox::view {
namespace {

// Loads one embedded file; the resource system keeps it zlib-compressed in the program.
bool load(const std::string& name, std::string& bytes, std::string& why) {
    registerPageResources();
    QFile file(QString::fromStdString(":/wardview/" + name));
    if (!file.open(QIODevice::ReadOnly)) {
        why = "read \"" + name + "\": " + file.errorString().toStdString();
        return false;
    }
    const QByteArray data = file.readAll();
    // The explicit size keeps any zero bytes in the data.
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

}  // namespace

const std::vector<std::string>& AssetNames() {
    static const std::vector<std::string> names = {"html/_.css", "html/_.js", "html/data/icons.dat", "html/index.html"};
    return names;
}

bool Asset(const std::string& name, std::string& bytes, std::string& error) {
    // Match on a copy, so the error texts keep the caller's spelling.
    std::string key = name;
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto& names = AssetNames();
    if (std::find(names.begin(), names.end(), key) == names.end()) {
        error = "Asset " + name + " not found";
        return false;
    }
    std::string why;
    if (!load(key, bytes, why)) {
        error = "Asset " + name + " can't read by error: " + why;
        return false;
    }
    return true;
}

std::string MustAsset(const std::string& name) {
    std::string bytes, error;
    if (!Asset(name, bytes, error)) throw std::runtime_error("asset: Asset(" + name + "): " + error);
    return bytes;
}

}  // namespace kavox::view
