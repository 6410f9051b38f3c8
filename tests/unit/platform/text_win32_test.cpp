// The lead-byte table of the ANSI code page, against the system's own test of each byte.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/text.h"

// The table is filled from the code page's lead-byte ranges; on a two-byte code page (932, 936,
// 949, 950) a range end taken as exclusive, or a pair read out of step, leaves bytes out.
TEST(LeadBytes, TableAgreesWithTheSystem) {
    const LeadByteTable saved = leadByteTable;
    FillLeadByteTable();
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(leadByteTable.isMultiByte, info.MaxCharSize > 1);
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(leadByteTable.isLead[c], IsDBCSLeadByte(static_cast<BYTE>(c)) != 0) << c;
    leadByteTable = saved;
}
