#ifndef OSTREL_DESIGN_REGISTER_H
#define OSTREL_DESIGN_REGISTER_H

/// The package's registration entry, called once by design-time tooling when
/// it loads the package: puts TOstrel on the palette page "Quillon" and binds
/// TDirProperty to its DatabaseDir property. Components the palette creates
/// are in design mode.
void Register();

#endif
