"""The package's version: that of the installed distribution, or of the source checkout it runs from.

Looked up on first use of `eqvora.__version__`: importing importlib.metadata would more than double the
time of `import eqvora`."""

import pathlib


def version() -> str:
    import importlib.metadata

    try:
        return importlib.metadata.version("eqvora")
    except importlib.metadata.PackageNotFoundError:
        return _checkout_version()


def _checkout_version() -> str:
    """The version in the pyproject.toml of the checkout that holds this package (`python/eqvora/`)."""
    import tomllib

    pyproject = pathlib.Path(__file__).resolve().parents[2] / "pyproject.toml"
    try:
        with pyproject.open("rb") as file:
            project = tomllib.load(file)["project"]
    except (OSError, tomllib.TOMLDecodeError, KeyError):
        return "0+unknown"
    return str(project["version"]) if project.get("name") == "eqvora" else "0+unknown"
