// The complex the page is tried against with the real wardcore: one Kavo line (port 3, simulated
// by devsim) with a group, two Kavo-Mirta sensors, the Pemo-IP block's input 1 and output 1, and
// a network device; names with "&", double quotes and "<" in them.
#pragma once

#include "common/cp1251.h"
#include "common/installkey.h"

#include <string>
#include <vector>

namespace kavox::view::pagecomplex {

// Tree indexes (the device ids of the packets): the server puts its own root at 0.
inline constexpr int kDeviceCount = 7;
inline constexpr int kGroupId = 1;
inline constexpr int kGateSensorId = 2;   // Kavo-Mirta at address 5
inline constexpr int kSouthSensorId = 3;  // Kavo-Mirta at address 6
inline constexpr int kInputId = 4;        // Pemo-IP input 1
inline constexpr int kOutputId = 5;       // Pemo-IP output 1
inline constexpr char kOutputHandle[] = "d12-0-1-3";
inline constexpr char kGateSensorName[] = "Датчик ворот";
inline constexpr char kSouthSensorName[] = "Датчик & \"Юг\" <2>";
inline constexpr char kGroupName[] = "Периметр & \"Север\" <1>";
inline constexpr char kOutputName[] = "Выход 1";
inline constexpr int kNetworkId = 6;  // the network device (type 200)
inline constexpr char kNetworkName[] = "Коммутатор";
inline constexpr char kGateSensorHandle[] = "d1-5-0-3";

// The [MYSQL] section of kavox.ini for a journal at 127.0.0.1:port, its password scrambled with
// the key of the program folder home (made when missing); "" when the key cannot be had.
inline std::string mysqlSection(const std::string& home, int port, const std::string& login,
                                const std::string& password, const std::string& dbName) {
    std::string key;
    if (!EnsureScrambleKey(home + "/", key)) return "";
    return "[MYSQL]\r\nUse=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\nLogin=" + login +
           "\r\nPassword=" + text::toUtf8(EncodeScrambled(text::toCp1251(password), key)) + "\r\nDbName=" + dbName +
           "\r\n";
}

// kavox.ini (UTF-8; the sandbox writes it in Windows-1251) with the integration port, the
// [MYSQL] section to use and the network device's address.
inline std::string kavoxIni(int integrationPort, const std::string& mysqlSection = "[MYSQL]\r\nUse=0\r\n",
                            const std::string& networkAddress = "10.0.0.5") {
    return "[PARAMS]\r\nPlanType=1\r\n" + mysqlSection +
           "[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(integrationPort) +
           "\r\nKeepAliveInterval=60\r\n"
           "[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=100\r\n"
           "[TREE]\r\nCount=6\r\n"
           "[Obj_1]\r\nType=0\r\nLevel=0\r\nName=" +
           kGroupName +
           "\r\n"
           "[Obj_2]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nAlarmMsgOn=1\r\nName=" +
           kGateSensorName +
           "\r\n"
           "[Obj_3]\r\nType=1\r\nNum1=6\r\nNum3=3\r\nLevel=1\r\nAlarmMsgOn=1\r\nName=" +
           kSouthSensorName +
           "\r\n"
           "[Obj_4]\r\nType=11\r\nNum2=1\r\nNum3=3\r\nLevel=1\r\nAlarmMsgOn=1\r\nName=Вход 1\r\n"
           "[Obj_5]\r\nType=12\r\nNum2=1\r\nNum3=3\r\nLevel=1\r\nName=" +
           kOutputName +
           "\r\n"
           "[Obj_6]\r\nType=200\r\nLevel=1\r\nIcon1Path=" +
           networkAddress + "\r\nName=" + kNetworkName + "\r\n";
}

// The simulator's script: the line and its three devices.
inline std::vector<std::string> devsimLines() {
    return {"kavo 3", "dev 3 5 kind mirta", "dev 3 6 kind mirta", "dev 3 101 kind pemo"};
}

}  // namespace kavox::view::pagecomplex
