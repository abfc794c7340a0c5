<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Panels</name>
    <message>
        <source>Product name</source>
        <translation>产品名称</translation>
    </message>
    <message>
        <source>Target firmware:</source>
        <translation>目标固件版本：</translation>
    </message>
    <message>
        <source>Target firmware</source>
        <translation>目标固件版本</translation>
    </message>
    <message>
        <source>Device firmware:</source>
        <translation>设备固件版本：</translation>
    </message>
    <message>
        <source>Device firmware</source>
        <translation>设备固件版本</translation>
    </message>
    <message>
        <source>Firmware upgrade</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Current job</source>
        <translation>当前任务</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>RUNNING</source>
        <translation>升级中</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Plug in the dongle, then press “Upgrade firmware”.</source>
        <translation>请插入USB发射器，然后点击“升级固件”。</translation>
    </message>
    <message>
        <source>Upgrading: do not unplug the dongle.</source>
        <translation>正在升级，请勿拔出USB发射器。</translation>
    </message>
    <message>
        <source>Details are in the log below.</source>
        <translation>详细信息见下方日志。</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>升级进度</translation>
    </message>
    <message>
        <source>Upgrade progress in percent</source>
        <translation>升级进度百分比</translation>
    </message>
    <message>
        <source>Upgrade firmware</source>
        <translation>升级固件</translation>
    </message>
    <message>
        <source>Retry upgrade</source>
        <translation>重新升级</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Choose firmware file…</source>
        <translation>选择固件文件…</translation>
    </message>
    <message>
        <source>Shows the file you chose. The upgrade always flashes firmware/V1.7.1_20250721.bin.</source>
        <translation>显示所选文件。升级始终烧录 firmware/V1.7.1_20250721.bin。</translation>
    </message>
    <message>
        <source>No file chosen</source>
        <translation>未选择文件</translation>
    </message>
    <message>
        <source>Chosen firmware file</source>
        <translation>所选固件文件</translation>
    </message>
    <message>
        <source>Chosen firmware file (shown only; the upgrade always flashes firmware/V1.7.1_20250721.bin)</source>
        <translation>所选固件文件（仅显示；升级始终烧录 firmware/V1.7.1_20250721.bin）</translation>
    </message>
    <message>
        <source>Configured files</source>
        <translation>配置文件</translation>
    </message>
    <message>
        <source>Frequency calibration file</source>
        <translation>频率校准文件</translation>
    </message>
    <message>
        <source>Bluetooth address file</source>
        <translation>蓝牙地址文件</translation>
    </message>
    <message>
        <source>Bluetooth name file</source>
        <translation>蓝牙名称文件</translation>
    </message>
    <message>
        <source>Device data</source>
        <translation>设备数据</translation>
    </message>
    <message>
        <source>Transport type</source>
        <translation>传输类型</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Bluetooth address (NAP : UAP : LAP)</source>
        <translation>蓝牙地址 (NAP : UAP : LAP)</translation>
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
        <translation>地址检查</translation>
    </message>
    <message>
        <source>Device version</source>
        <translation>设备版本</translation>
    </message>
    <message>
        <source>Crystal trim</source>
        <translation>晶振微调</translation>
    </message>
    <message>
        <source>Load capacitance</source>
        <translation>负载电容</translation>
    </message>
    <message>
        <source>Further device data</source>
        <translation>其他设备数据</translation>
    </message>
    <message>
        <source>Read all</source>
        <translation>读取全部</translation>
    </message>
    <message>
        <source>Write address</source>
        <translation>写入地址</translation>
    </message>
    <message>
        <source>Write name</source>
        <translation>写入名称</translation>
    </message>
    <message>
        <source>Write load capacitance</source>
        <translation>写入负载电容</translation>
    </message>
    <message>
        <source>Write crystal trim</source>
        <translation>写入晶振微调</translation>
    </message>
    <message>
        <source>Write all</source>
        <translation>全部写入</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>设置(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Configuration…</source>
        <translation>参数配置(&amp;C)…</translation>
    </message>
    <message>
        <source>Spare panel</source>
        <translation>备用面板</translation>
    </message>
    <message>
        <source>First part of the Bluetooth address: 4 hexadecimal digits</source>
        <translation>蓝牙地址的第一部分：4 位十六进制数字</translation>
    </message>
    <message>
        <source>Middle part of the Bluetooth address: 2 hexadecimal digits</source>
        <translation>蓝牙地址的中间部分：2 位十六进制数字</translation>
    </message>
    <message>
        <source>Last part of the Bluetooth address: 6 hexadecimal digits</source>
        <translation>蓝牙地址的最后部分：6 位十六进制数字</translation>
    </message>
</context>
</TS>
