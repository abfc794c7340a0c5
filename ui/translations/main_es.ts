<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en">
<context>
    <name>Panels</name>
    <message>
        <source>Product name</source>
        <translation>Nombre del producto</translation>
    </message>
    <message>
        <source>Target firmware:</source>
        <translation>Firmware objetivo:</translation>
    </message>
    <message>
        <source>Target firmware</source>
        <translation>Firmware objetivo</translation>
    </message>
    <message>
        <source>Device firmware:</source>
        <translation>Firmware del dispositivo:</translation>
    </message>
    <message>
        <source>Device firmware</source>
        <translation>Firmware del dispositivo</translation>
    </message>
    <message>
        <source>Firmware upgrade</source>
        <translation>Actualización de firmware</translation>
    </message>
    <message>
        <source>Current job</source>
        <translation>Trabajo actual</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>LISTO</translation>
    </message>
    <message>
        <source>RUNNING</source>
        <translation>EN CURSO</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>APROBADO</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>FALLIDO</translation>
    </message>
    <message>
        <source>Plug in the dongle, then press “Upgrade firmware”.</source>
        <translation>Conecte el dongle y pulse “Actualizar firmware”.</translation>
    </message>
    <message>
        <source>Upgrading: do not unplug the dongle.</source>
        <translation>Actualizando: no desconecte el dongle.</translation>
    </message>
    <message>
        <source>Details are in the log below.</source>
        <translation>Los detalles están en el registro.</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>Progreso de la actualización</translation>
    </message>
    <message>
        <source>Upgrade progress in percent</source>
        <translation>Progreso de la actualización en porcentaje</translation>
    </message>
    <message>
        <source>Upgrade firmware</source>
        <translation>Actualizar firmware</translation>
    </message>
    <message>
        <source>Retry upgrade</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Choose firmware file…</source>
        <translation>Elegir archivo de firmware…</translation>
    </message>
    <message>
        <source>Shows the file you chose. The upgrade always flashes firmware/V1.7.1_20250721.bin.</source>
        <translation>Muestra el archivo elegido. La actualización siempre graba firmware/V1.7.1_20250721.bin.</translation>
    </message>
    <message>
        <source>No file chosen</source>
        <translation>Ningún archivo elegido</translation>
    </message>
    <message>
        <source>Chosen firmware file</source>
        <translation>Archivo de firmware elegido</translation>
    </message>
    <message>
        <source>Chosen firmware file (shown only; the upgrade always flashes firmware/V1.7.1_20250721.bin)</source>
        <translation>Archivo de firmware elegido (solo se muestra; la actualización siempre graba firmware/V1.7.1_20250721.bin)</translation>
    </message>
    <message>
        <source>Configured files</source>
        <translation>Archivos configurados</translation>
    </message>
    <message>
        <source>Frequency calibration file</source>
        <translation>Archivo de calibración de frecuencia</translation>
    </message>
    <message>
        <source>Bluetooth address file</source>
        <translation>Archivo de direcciones Bluetooth</translation>
    </message>
    <message>
        <source>Bluetooth name file</source>
        <translation>Archivo de nombres Bluetooth</translation>
    </message>
    <message>
        <source>Device data</source>
        <translation>Datos del dispositivo</translation>
    </message>
    <message>
        <source>Transport type</source>
        <translation>Tipo de transporte</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Nombre del dispositivo</translation>
    </message>
    <message>
        <source>Bluetooth address (NAP : UAP : LAP)</source>
        <translation>Dirección Bluetooth (NAP : UAP : LAP)</translation>
    </message>
    <message>
        <source>NAP</source>
        <translation>NAP</translation>
    </message>
    <message>
        <source>UAP</source>
        <translation>UAP</translation>
    </message>
    <message>
        <source>LAP</source>
        <translation>LAP</translation>
    </message>
    <message>
        <source>Address check</source>
        <translation>Comprobación de dirección</translation>
    </message>
    <message>
        <source>Device version</source>
        <translation>Versión del dispositivo</translation>
    </message>
    <message>
        <source>Crystal trim</source>
        <translation>Ajuste del cristal</translation>
    </message>
    <message>
        <source>Load capacitance</source>
        <translation>Capacidad de carga</translation>
    </message>
    <message>
        <source>Further device data</source>
        <translation>Otros datos del dispositivo</translation>
    </message>
    <message>
        <source>Read all</source>
        <translation>Leer todo</translation>
    </message>
    <message>
        <source>Write address</source>
        <translation>Escribir dirección</translation>
    </message>
    <message>
        <source>Write name</source>
        <translation>Escribir nombre</translation>
    </message>
    <message>
        <source>Write load capacitance</source>
        <translation>Escribir capacidad</translation>
    </message>
    <message>
        <source>Write crystal trim</source>
        <translation>Escribir ajuste</translation>
    </message>
    <message>
        <source>Write all</source>
        <translation>Escribir todo</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Errores</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Configuración</translation>
    </message>
    <message>
        <source>&amp;Configuration…</source>
        <translation>&amp;Parámetros…</translation>
    </message>
    <message>
        <source>Spare panel</source>
        <translation>Panel de reserva</translation>
    </message>
    <message>
        <source>First part of the Bluetooth address: 4 hexadecimal digits</source>
        <translation>Primera parte de la dirección Bluetooth: 4 dígitos hexadecimales</translation>
    </message>
    <message>
        <source>Middle part of the Bluetooth address: 2 hexadecimal digits</source>
        <translation>Parte central de la dirección Bluetooth: 2 dígitos hexadecimales</translation>
    </message>
    <message>
        <source>Last part of the Bluetooth address: 6 hexadecimal digits</source>
        <translation>Parte final de la dirección Bluetooth: 6 dígitos hexadecimales</translation>
    </message>
</context>
</TS>
