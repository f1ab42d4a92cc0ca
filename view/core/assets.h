// The page carried inside wardview: four files joined from view/page at build time and embedded
// compressed, looked up by name ("html/index.html", "html/_.css", "html/_.js",
// "html/data/icons.dat"; backslashes in a name count as '/').
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kavox::view {

// The names of the embedded files.
const std::vector<std::string>& AssetNames();

// The file's bytes, or false with error "Asset <name> not found" or
// "Asset <name> can't read by error: <why>".
bool Asset(const std::string& name, std::string& bytes, std::string& error);

// Asset, or a fault with the text "asset: Asset(<name>): <error>".
std::string MustAsset(const std::string& name);

}  // namespace kavox::view
