/* serbridge: the library through which the programs reach the USB bridge devices and their four
 * UART channels. Each call addresses one bridge by its index 0..7, opens it, passes one to three
 * requests, waits the device's fixed times, closes it and returns a result code.
 *
 * Bridges are the entries of the folder SERBRIDGE_DIR (default /dev/serbridge) in sorted order,
 * at most eight, listed once when the library loads; a bridge plugged in later is reached only by
 * a process that loads the library afterwards.
 *
 * Result codes of the calls that return 0 on success:
 *   0 done; 1 bad argument (index above 7, n outside 1..61, channel above 4, no buffer);
 *   2 the bridge cannot be opened; 3 the first request refused (GetDeviceID: no memory);
 *   4 the request refused, no memory, or the bulk read failed; 5 the read failed (SaveUartSettings:
 *   a status request refused); 6 SaveUartSettings: the bridge reports failure; 7 SaveUartSettings:
 *   the end request refused; 8 SaveUartSettings: the bridge never reported the settings stored.
 * InitDevice, SendI2C and ReceiveI2C return 1 on success and 0 on any failure.
 * Nothing is written to a caller's buffer unless the call succeeds. Calls block for their waits
 * (10 ms to about 2 s). The library keeps nothing between calls but the list of bridges; two calls
 * on one bridge at the same time would mix their requests on the device. */
#ifndef SERBRIDGE_H
#define SERBRIDGE_H

#ifdef __cplusplus
extern "C" {
#endif

#define SERBRIDGE_API __attribute__((visibility("default")))

/* I2C write of p1, p2, p3 to address. 1 done, 0 failed. */
SERBRIDGE_API int SendI2C(int index, unsigned char address, unsigned char p1, unsigned char p2, unsigned char p3);
/* I2C read at address with parameter p1; reply bytes 0 and 1 into *first and *second. */
SERBRIDGE_API int ReceiveI2C(int index, unsigned char address, unsigned char p1, unsigned char* first,
                             unsigned char* second);
/* The channel's 64-byte short input buffer into buffer; byte 63 is the count of bytes received. */
SERBRIDGE_API int GetShortInputBuffer(int index, unsigned char channel, unsigned char* buffer);
/* Asks for count bytes, then a bulk read fills buffer (size bytes) directly. */
SERBRIDGE_API int GetLargeInputBuffer(int index, unsigned char count, int size, unsigned char* buffer);
/* Sends n data bytes (1..61) on the channel. */
SERBRIDGE_API int SendPacket(int index, unsigned char channel, unsigned char n, const unsigned char* data);
/* Channel 0..4: rate divider (baud = 5,000,000 / divider), reply time-out (ms), interval. */
SERBRIDGE_API int SetUartMasterRate(int index, unsigned char channel, unsigned char rate);
SERBRIDGE_API int SetUartMasterTimeout(int index, unsigned char channel, unsigned short timeout);
SERBRIDGE_API int SetUartMasterInterval(int index, unsigned char channel, unsigned char interval);
/* Reply bytes 0..15 of the UART status request into buffer (16 bytes). */
SERBRIDGE_API int GetUartStatus(int index, unsigned char* buffer);
/* Stores the channel settings in the bridge and waits until it reports them stored. */
SERBRIDGE_API int SaveUartSettings(int index);
/* The 128 bytes of bridge memory from 0x400 into buffer; bytes 3..7 are the serial number. */
SERBRIDGE_API int GetDeviceID(int index, unsigned char* buffer);
/* Initialises the bridge. 1 done, 0 failed. */
SERBRIDGE_API int InitDevice(int index);

#ifdef __cplusplus
}
#endif

#endif /* SERBRIDGE_H */
