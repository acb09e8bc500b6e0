import os
from typing import Iterable, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
DEFAULT_MINSIZE: int

_Real = Union[float, int, np.floating, np.integer, np.bool_]
_Path = Union[str, bytes, os.PathLike]

def modesplit(x: npt.ArrayLike, threshold: _Real, minsize: int = ...) -> float: ...
def modesplit_many(
    samples: Union[npt.ArrayLike, Iterable[npt.ArrayLike]],
    threshold: _Real,
    minsize: int = ...,
    workers: Optional[int] = ...,
) -> npt.NDArray[np.float64]: ...
def isotonic(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def isotonic_updown(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> npt.NDArray[np.float64]: ...
def isotonic_downup(
    values: npt.ArrayLike, weights: Optional[npt.ArrayLike] = ...
) -> npt.NDArray[np.float64]: ...
