#pragma once
// How the kit's painted controls that are not buttons read to assistive
// technology: a switch is a check box with its state, a FieldSelect a combo
// box whose value is the option shown, a stepper a spin box. Installed once, by the first control.
namespace VLDesign::detail {

void installControlAccessibles();

} // namespace VLDesign::detail
