// Object type codes: the `Type` key of an Obj_%d section of kavox.ini, the type an event row
// carries (`Dtype`, `dev_type`) and the type of an integration device element. Every program
// reads the same codes, so they live here, beside the kavox.ini model. The address numbers each
// type uses are noted with its code; where a type's entry lies in the server's device tables is
// the locator's (server/tables/locate.h).
#pragma once

#include <cstdint>

namespace kavox {

struct ObjectType {
    enum Code : int32_t {
        Group = 0,               // holds other objects; no address
        KavoMirta = 1,           // Kavo-Mirta (Soren), Vilna sensor: Num1 address, Num3 line
        ConcentratorInput = 2,   // sensor input of a Selm-1 concentrator: Num1 address, Num2 input, Num3 line
        BlockInput = 3,          // block-line input: Num1 channel, Num2 block, Num3 input 1..9
        BlockOutput = 4,         // block-line output: Num1 channel, Num2 block, Num3 output 1..3
        LomarCamera = 5,         // analogue camera of the Lomar matrix: Num1 monitor, Num2 camera
        VoskelCamera = 6,        // Voskel camera: Num1 camera
        AdamRelay = 7,           // ADAM-406x/4168 relay: Num1 module, Num2 relay 0..7
        Fjorn = 8,               // Fjorn (Vilna-2) sensor: Num1 address, Num3 line
        Gulen = 9,               // Gulen sensor: Num1 address, Num3 line
        BrisaTavel = 10,         // Brisa/Tavel unit: Num1 address, Num2 sensing element, Num3 line
        PemoInput = 11,          // Pemo-IP input: Num2 input 1..8, Num3 line
        PemoOutput = 12,         // Pemo-IP output: Num2 output 1..4, Num3 line
        HodanUnit = 21,          // Hodan processing unit input: Num1 address, Num2 input, Num3 line
        NelkaIp = 24,            // Nelka-IP camera; its addresses and login sit in the icon paths
        OnvifCamera = 25,        // ONVIF camera; the same
        BodBrisa = 26,           // Brisa-M/Tavel-M processing unit: Num1 address, Num3 line
        SectionBrisa = 27,       // its section: Num2 section x 100
        UnitBrisa = 28,          // its detection unit: Num2 section x 100 + unit - 1
        BodOmbra = 29,           // Ombra/Ombra-M processing unit: Num1 address, Num3 line
        SectionOmbra = 30,       // its section: Num2 section x 100
        UnitOmbra = 31,          // its detection unit: Num2 section x 100 + unit - 1
        DevLineCamera = 32,      // DevLine camera: Num1 camera, Num2/Num3/X/Y its window
        BlockInput2 = 33,        // input of a version-2 block line (the loader makes it from 3)
        UlmenCamera = 41,        // Ulmen camera group: the block-line output that switches it
        LomarMtvCamera = 42,     // Lomar-M-TV camera: serial and name in the icon paths, Num3 camera
        BlockOutput2 = 43,       // output 1..6 of a version-2 block line (the loader makes it from 4)
        LomarQueueCamera = 51,   // Lomar camera of the video queue: Num1 monitor, Num2 camera
        LomarQueueCamera2 = 52,  // treated like 51: Num1 camera
        DisplayBoard = 71,       // information display board
        Pelta = 91,              // Pelta sensor: Num1 address, Num3 line
        LyrneImported = 100,     // point imported from a Lyrne configuration
        KavoMirtaC = 111,        // Kavo-Mirta-C sensor: Num1 address, Num3 line
        NetworkDevice = 200,     // network device: IP address in Icon1Path
    };
};

// The processing unit (26 or 29) whose grid a node of type 26-31 shows: the unit itself, one of its
// sections or one of its detection units; 0 for any other type.
constexpr int ProcessingUnitOf(int type) {
    if (type >= ObjectType::BodBrisa && type <= ObjectType::UnitBrisa) return ObjectType::BodBrisa;
    if (type >= ObjectType::BodOmbra && type <= ObjectType::UnitOmbra) return ObjectType::BodOmbra;
    return 0;
}

}  // namespace kavox
