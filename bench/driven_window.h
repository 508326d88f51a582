// The real window with its buttons' handlers called directly, so that a
// failure reaches the benchmark rather than the window's failure display.
#pragma once

#include "ui/qt/UFennotraMain.h"

namespace fennotra::bench {

class DrivenWindow final : public TKarvelundMoveBilder {
public:
    using TKarvelundMoveBilder::BitBtn1Click;
    using TKarvelundMoveBilder::BitBtn2Click;
    using TKarvelundMoveBilder::BitBtn3Click;
    using TKarvelundMoveBilder::TKarvelundMoveBilder;
};

} // namespace fennotra::bench
