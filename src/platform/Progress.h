// How a long download or import tells its screen how far it has come. The screen moves its
// progress bar and keeps its window responsive; empty functions report nowhere.
#pragma once

#include <QString>

#include <functional>

namespace htsys {

struct Progress
{
    std::function<void(int maximum)> onMaximum;
    std::function<void(int position)> onPosition;

    void maximum(int value) const
    {
        if (onMaximum)
            onMaximum(value);
    }
    void position(int value) const
    {
        if (onPosition)
            onPosition(value);
    }
};

} // namespace htsys
