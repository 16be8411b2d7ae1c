"""The four-channel load timer through liblanvik, from Python.

    import lanvik

    with lanvik.Port(1) as port:
        image = port.getall()
        print(image.clock, image.loads)
        image.events[0].hours = 7
        port.write(image)                       # setall, read back and checked
        port.setstate(1, 0, 0, 0, verify=True)

Every device operation blocks for its whole exchange (0.6 s to 11 s, twice
that when checked). A failed call raises lanvik.Error, an OSError whose
errno says why (errno.ENXIO: nothing answered, errno.ETIMEDOUT: the
computer stalled, ...) and which names the operation and the port. A value
out of its field's range raises ValueError, one of a wrong type TypeError,
before any exchange. Calls from several threads run one at a time.
"""
from ._check import Difference
from ._error import Error
from ._image import (ENDMARK, EVENT_COUNT, EVENT_SIZE, HEAD_SIZE, IMAGE_SIZE, MARKER, Clock,
                     Event, Events, Image, Loads)
from ._port import Port
from ._version import version as __version__

__all__ = ["Clock", "Difference", "Error", "Event", "Events", "Image", "Loads", "Port",
           "EVENT_COUNT", "EVENT_SIZE", "HEAD_SIZE", "IMAGE_SIZE", "MARKER", "ENDMARK",
           "__version__"]
