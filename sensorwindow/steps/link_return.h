#pragma once
// The link's return: a unit whose link was lost answers again.

namespace sensorwindow {

class CChildFrame;

// Brings the unit of `w` back to what the window shows it doing, before
// anything else is sent to it: whatever still holds the unit ends through
// its own end first, then the unit is stopped, out of degas, with the RF,
// SEM and filament as the window shows them (the SEM state known again, so
// the next start switches it on), its connect handshake, conditions and
// recipe downloaded again. A unit that restarted meanwhile runs at its
// power-on settings until then, and its readings would be taken for the
// recipe's. False when the unit still does not answer or refused a step
// (each refusal has its box); nothing else is then sent to it.
bool BringUnitBack(CChildFrame& w);

}  // namespace sensorwindow
