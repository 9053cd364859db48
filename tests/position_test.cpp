// Keys and material signature of the position record.
#include <gtest/gtest.h>

#include "board/position.h"

TEST(MaterialSignature, DeltasSumToZeroForMirroredMaterial) {
  for (int type = 0; type < 6; type++)
    EXPECT_EQ(uint32_t(materialSignatureDelta[WHITE][type] + materialSignatureDelta[BLACK][type]) >> 24, 0u);
}
