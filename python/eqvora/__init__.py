"""eqvora: find and prove equivalences between small quantum circuits.

The native extension module ``eqvora.eqvora`` holds every class; this package re-exports them.
"""

from . import eqvora as _native
from .eqvora import *  # noqa: F401,F403
from .eqvora import __all__, __doc__  # noqa: F401

from ._gates import builtin_gates  # noqa: E402
from ._stdout import quiet  # noqa: E402
from ._certification import Certification  # noqa: E402
from ._optimize_api import optimize  # noqa: E402

InternalFailure = _native._InternalFailure
InternalFailure.__module__ = "eqvora"
builtin_gates.__module__ = quiet.__module__ = Certification.__module__ = optimize.__module__ = "eqvora"

# Pictures and conversions live in pure-Python modules; they become methods of the native classes here.
from collections.abc import Callable as _Callable  # noqa: E402
from typing import Any as _Any  # noqa: E402

from . import _certification, drawing as _drawing, rule_sets as _rule_sets  # noqa: E402


def _install(cls: type, name: str, function: _Callable[[_Any], _Any]) -> None:
    """Makes `function` of one argument the method `name` of `cls`."""

    def method(self: _Any, /) -> _Any:
        return function(self)

    method.__name__, method.__qualname__, method.__doc__ = name, f"{cls.__name__}.{name}", function.__doc__
    setattr(cls, name, method)


# A reload of the package finds the classes already sealed, with these methods.
if "diagram" not in Circ.__dict__:  # noqa: F405
    for _cls in (Circ, IdentityCirc):  # noqa: F405
        _install(_cls, "diagram", _drawing.diagram)
        _install(_cls, "_repr_svg_", _drawing.svg)
    _install(ECC, "_repr_html_", _drawing.ecc_html)  # noqa: F405
    _install(Proof, "_repr_html_", _drawing.proof_html)  # noqa: F405
    _install(Proof, "dag", _drawing.proof_dag)  # noqa: F405
    ECCs.from_circuits = staticmethod(_rule_sets.from_circuits)  # noqa: F405
    ECCs.from_quartz = staticmethod(_rule_sets.from_quartz)  # noqa: F405
    _install(ECCs, "certify", _certification.certify_classes)  # noqa: F405
    _install(IdentityProver, "certify", _certification.certify_assumptions)  # noqa: F405
    del _cls
    # Only now that they carry their pure-Python methods: from here on no class can be changed, nor can an
    # object's __class__, which would hand one class's methods another class's native value.
    _native._seal_classes()


def __getattr__(name: str) -> str:
    # `__version__` is computed on first use (see _version.py).
    if name == "__version__":
        from ._version import version

        return version()
    raise AttributeError(f"module 'eqvora' has no attribute {name!r}")
