#pragma once
// The colour schemes of VLButton.
namespace VLDesign {

enum class VLTone { quiet, primary, buy, sell, danger, ghost };

} // namespace VLDesign
