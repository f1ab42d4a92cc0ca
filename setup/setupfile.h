// The configurator's editing state as a whole and the three file commands on it: New (every
// setting to its new-configuration value, a tree of only the root), Save (the whole kavox.ini,
// written atomically, the file's mode kept) and Open (the file read back: settings, the tree by
// levels, the operators, the port owners and the objects' plan pictures).
#pragma once

#include "common/inifile.h"
#include "common/kavoxini/filecheck.h"
#include "common/kavoxini/kavoxini.h"
#include "setup/setuptree.h"
#include "setup/treeeditor.h"

#include <string>

namespace kavox::setup {

struct SetupDocument {
    ini::KavoxIni cfg;  // settings and operators; cfg.objects is unused (the tree holds them)
    SetupTree tree;
    PortOwnerTable portOwner{};  // by COM port number
};

// Ports of the subsystems whose object pictures follow them, as the document holds them.
struct SubsystemPorts {
    int ulmenVersion = 2;
    int ulmenPort[4] = {0, 0, 0, 0};
    int lomarPort = 0, voskelPort = 0, adamPort = 0, tabloPort = 0, videoMode = 0;
};
SubsystemPorts PortsOf(const ini::KavoxIni& cfg);

// Tree picture of an object: groups 4, line devices 7, block-line objects 7 when their channel
// has a port else 6, cameras 9 / 8 by their system's port, relay outputs 7 / 6, display-board
// sections 15 / 6, IP cameras 11, network devices 16.
int TreePictureOf(const ini::ObjectRecord& r, const SubsystemPorts& ports);

// New: settings of a new configuration in program folder folder (with '/'), a tree of only the
// root group named rootName, every port free.
void NewDocument(SetupDocument& doc, const std::string& folder, const std::string& rootName);

// The settings and objects as written (Level from the node's depth, tree order).
ini::KavoxIni ToConfig(const SetupDocument& doc);

// Save: the whole file at path; the installation key is taken from (or created in) keyFolder. On
// failure *error says in Russian which file was not written and why.
bool SaveDocument(const SetupDocument& doc, const std::string& path, const std::string& keyFolder,
                  std::string* error = nullptr);

// Open's first half: the file at path read into image. False, with the reason in Russian for the
// installer in *error, when it cannot be read or is not a configuration (known before anything of
// the open document changes). A file cut short is a configuration; its missing keys read as their
// defaults. *findings (when given) receives what the file says about its own damage (objects
// without sections or outside the device tables, text not in Windows-1251).
bool ReadDocumentFile(const std::string& path, IniFile& image, std::string* error = nullptr,
                      ini::ConfigurationFindings* findings = nullptr);
// Open's box about those findings for the file at path (Russian); empty when there are none.
std::string FindingsNote(const ini::ConfigurationFindings& findings, const std::string& path);

// The bytes Save would write for doc (passwords unscrambled: for comparing, never for a file).
// Two documents with the same image save the same file.
std::string DocumentImage(const SetupDocument& doc);
// Open's question when the open document has changes that were not saved.
std::string UnsavedChangesQuestion(const std::string& path);
// Open's second half: New, then the settings, tree, operators and port owners of the image read
// from path. *warning as for OpenDocument.
void LoadDocument(SetupDocument& doc, const IniFile& image, const std::string& path, const std::string& folder,
                  const std::string& rootName, const std::string& keyFolder, std::string* warning = nullptr);

// Open: New, then the file at path. False (doc unchanged) when the file cannot be read or is not a
// configuration, with the reason in *error. *warning (when given) receives the note for the
// installer when stored passwords cannot be read with the key of keyFolder (they are kept as
// stored and saved back unchanged until new ones are typed); empty otherwise.
bool OpenDocument(SetupDocument& doc, const std::string& path, const std::string& folder, const std::string& rootName,
                  const std::string& keyFolder, std::string* error = nullptr, std::string* warning = nullptr);

// The note for the installer about passwords of cfg kept unread from the file at path; empty when
// there are none.
std::string KeptPasswordsNote(const ini::KavoxIni& cfg, const std::string& path);

// Places objects in the tree by their Level, each relative to the node placed before it: the same
// level makes a sibling, a deeper level a child (one level down at most), a shallower level a
// sibling of the ancestor at that level. Levels below 1 are placed at level 1.
void BuildTreeByLevels(SetupTree& tree, const std::vector<ini::ObjectRecord>& objects, const SubsystemPorts& ports);

// Port owners of a document's settings and tree: 2 for the Ulmen channel ports, 3..6 for the
// Lomar, Voskel, relay and display-board ports, 1 for the ports of line devices.
void FillPortOwners(SetupDocument& doc);

}  // namespace kavox::setup
