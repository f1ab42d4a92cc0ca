/*
 * Checks the text of the packets: attribute escaping, number format, line order and the final
 * encoding. Builders return single lines or lists of lines, deviceBlock and eventsAndStatesPacket
 * wrap such lists in further lines, joinLines ends each line with \r\n, and toWire converts the
 * joined text to Windows-1251. Whole strings are compared, so a changed attribute order or blank
 * fails here.
 */
#include "common/packet/packet.h"

#include <gtest/gtest.h>

#include <clocale>

#include "common/cp1251.h"

using namespace kavox::packet;

TEST(Packet, EscapesEveryMarkupCharacterInAttributes) {
    // Fields in order: id, level, type, num1, num2, num3, name.
    DeviceHead d{7, 2, 3, 1, 5, 2, "A'B\"C&D<E>F"};
    EXPECT_EQ(deviceShort(d),
              "<device id=\"7\" level=\"2\" type=\"3\" num1=\"1\" num2=\"5\" num3=\"2\" "
              "name=\"A&apos;B&quot;C&amp;D&lt;E&gt;F\">");
    EXPECT_EQ(stateLine(20, "2024-01-02 03:04:05", "</KavoPlusPacket>"),
              "<state id=\"20\" datetime=\"2024-01-02 03:04:05\" name=\"&lt;/KavoPlusPacket&gt;\"/>");
}

TEST(Packet, ControlCharactersBecomeBlanksSoEveryPacketIsOneLinePerLineAndWellFormed) {
    std::string all;
    // Starts at 1, so NUL is not covered here. Of the 31 characters only the tab is kept; each
    // other one becomes one blank, so the length does not change.
    for (int c = 1; c < 0x20; ++c) all += static_cast<char>(c);
    std::string want;
    for (int c = 1; c < 0x20; ++c) want += c == '\t' ? '\t' : ' ';
    EXPECT_EQ(escapeAttr("a" + all + "b"), "a" + want + "b");
    // The \r\n in the name becomes two blanks, one for each character, so a name cannot start a
    // new line in the packet.
    const std::string line = deviceCamera({1, 0, 7, 1, 2, 3, "Двор\r\n</KavoPlusPacket>"}, "10.0.0.1\x01", "op\x1f", "p\tw");
    EXPECT_EQ(line,
              "<device id=\"1\" level=\"0\" type=\"7\" num1=\"1\" num2=\"2\" num3=\"3\" "
              "name=\"Двор  &lt;/KavoPlusPacket&gt;\" ip=\"10.0.0.1 \" login=\"op \" password=\"p\tw\">");
    // 0x7F lies outside the replaced range and passes unchanged, while 0x1B becomes a blank.
    EXPECT_EQ(stateLine(1, "2024-01-02\n03:04:05", "\x7f\x1b"), "<state id=\"1\" datetime=\"2024-01-02 03:04:05\" name=\"\x7f \"/>");
}

TEST(Packet, LocatedAndUdpLinesKeepAttributeOrderAndPointDecimals) {
    // A locale with a decimal comma must not leak into packets.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    // The type given is 111, yet the located and UDP lines below write type="99"; deviceShort
    // writes the type it is given.
    DeviceHead d{0, 0, 111, 1, 2, 3, "Имя"};
    EXPECT_EQ(deviceLocated(d, 55.5, -37.25, "опис"),
              "<device id=\"0\" level=\"0\" type=\"99\" num1=\"1\" num2=\"2\" num3=\"3\" name=\"Имя\" "
              "lat=\"55.50000000\" lon=\"-37.25000000\" description=\"опис\">");
    EXPECT_EQ(deviceUdp(d, 0.0, 0.0, "", "10.0.0.1", 950),
              "<device id=\"0\" level=\"0\" type=\"99\" num1=\"1\" num2=\"2\" num3=\"3\" name=\"Имя\" "
              "lat=\"0.00000000\" lon=\"0.00000000\" description=\"\" udp_adress=\"10.0.0.1\" udp_port=\"950\">");
    EXPECT_EQ(deviceLocatedOptions(d, 1, 2, "x", 1, 2).substr(0, 1), "<");
    EXPECT_NE(deviceLocatedOptions(d, 1, 2, "x", 1, 2).find("description=\"x\" dk=\"1\" option=\"2\">"),
              std::string::npos);
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(Packet, CoordinatesArePaddedToTenCharacters) {
    EXPECT_EQ(formatCoord(0.0), "0.00000000");  // exactly ten
    EXPECT_EQ(formatCoord(1.5), "1.50000000");
    // Rounded to eight decimals, not cut: ...123456789 becomes ...12345679.
    EXPECT_EQ(formatCoord(123.123456789), "123.12345679");
    // 0.0 / 0.0 is NaN, which is written as zero so that no "nan" text reaches a packet.
    EXPECT_EQ(formatCoord(0.0 / 0.0), "0.00000000");
    // Any finite value a configuration file can hold is written whole.
    EXPECT_EQ(formatCoord(-1e20), "-100000000000000000000.00000000");
    const std::string huge = formatCoord(-1.7976931348623157e308);
    // The sign, 309 digits, the point and 8 decimals make 319 characters, so a small fixed buffer
    // would not hold the largest double.
    EXPECT_EQ(huge.size(), 1u + 309u + 1u + 8u);
    EXPECT_EQ(huge.substr(0, 5), "-1797");
    EXPECT_EQ(huge.substr(huge.size() - 9), ".00000000");
}

TEST(Packet, ProtocolVersionAndEventsPacketsOnTheWire) {
    EXPECT_EQ(joinLines(protocolVersionInfoPacket()),
              "<KavoPlusPacket type=\"ProtocolVersionInfo\">\r\n<version=\"1.19\"/>\r\n</KavoPlusPacket>\r\n");
    Lines block = deviceBlock(deviceShort({1, 0, 1, 1, 1, 1, "Датчик"}), controlOffStateLine("2024-05-06 07:08:09"));
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[2], "<state id=\"136\" datetime=\"2024-05-06 07:08:09\" name=\"Контроль выкл\"/>");
    Lines p = eventsAndStatesPacket(block);
    // The 5 block lines gain 4 more: the packet and devices tags, opening and closing. The block
    // therefore sits at p[2] to p[6].
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p.front(), "<KavoPlusPacket type=\"EventsAndStates\">");
    EXPECT_EQ(p[1], "<devices>");
    EXPECT_EQ(p[7], "</devices>");
    EXPECT_EQ(p.back(), "</KavoPlusPacket>");
    // Windows-1251 on the wire: one byte per Cyrillic letter.
    const std::string wire = toWire(joinLines(block));
    // Converting back gives the same text, so no character of the block is lost in Windows-1251.
    EXPECT_EQ(kavox::text::toUtf8(wire), joinLines(block));
    EXPECT_NE(wire.find("\xc4\xe0\xf2\xf7\xe8\xea"), std::string::npos);  // "Датчик"
}
