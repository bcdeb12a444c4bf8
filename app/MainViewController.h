#pragma once

#include "host/PDRViewController.h"

namespace pendra {

// The app's own host view controller.
class MainViewController : public PDRViewController {
public:
    // The launch view covers the hidden web view from the first frame until it fades out.
    void viewDidLoad() override;

    // Edges where the system defers its own gestures in favour of the game.
    enum class RectEdge { None, Top, Left, Bottom, Right };
    [[nodiscard]] RectEdge preferredScreenEdgesDeferringSystemGestures() const {
        return RectEdge::Bottom;
    }
};

}  // namespace pendra
