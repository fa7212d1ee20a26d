#pragma once

namespace ui {

/// The six states of the window. The state decides which page shows, what
/// the four action buttons read and which operation each of them runs.
enum class PageState {
    Home,              ///< the home page: mode, help and exit buttons
    Help,              ///< the instructions text
    Single,            ///< the work page converting two typed points
    Batch,             ///< the work page converting a coordinate file
    SingleCalibration, ///< calibration entered from Single
    BatchCalibration,  ///< calibration entered from Batch
};

/// True for the four states that show the work page.
constexpr bool IsWorkState(PageState state) {
    return state != PageState::Home && state != PageState::Help;
}

/// True for the two calibration states.
constexpr bool IsCalibration(PageState state) {
    return state == PageState::SingleCalibration || state == PageState::BatchCalibration;
}

} // namespace ui
